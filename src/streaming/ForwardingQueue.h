#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "streaming/StreamingThreadListener.h"

// The forwarder's records and the rule by which they leave. Each record has its time stamp, its
// port (mainboard number and port), and its arrival: when its data thread handed it over
// (milliseconds; never earlier than one queued before it, as two data threads may read their
// clocks a millisecond out of turn).
//
// The rule, with D the forwarding delay:
// 1. Records leave in time-stamp order, equal stamps in the order they came; the first of that
//    order is the front. Rule 4 alone takes a record out of turn.
// 2. A record is ahead of its port when its stamp runs ahead of the port's previous record by
//    more than the time between their arrivals plus D: a clock glitch, a record stamped far in
//    the future. Every other record is in line. (A port's first record is in line; the port's
//    next record is measured against each record, ahead or not, so a clock that really jumped
//    ahead runs on in line from its second record.) With D = 0 no record is ahead.
// 3. The front leaves once every streaming port has a record in line queued, or once the record
//    in line that has waited longest has waited D. Each port's records come in time order, so
//    once every port has one queued nothing can still come before the front; and a port that
//    falls silent holds the others up by D at most. While the longest-waiting record has waited
//    D, the front goes and so does the next one, up to that record: a record stamped earlier
//    than those queued (a clock never set, an invalid record stamped 0) leaves first, holding
//    nothing back. A record ahead of its port neither stands for its port here (a port whose
//    queued records are all ahead has none) nor lets the others go when it has waited D.
// 4. A record ahead of its port that has waited D leaves alone, out of turn; the records before
//    it in time keep their own wait.
// So, where each port's records in line come in time order, records in line go out in time
// order whenever their lateness (arrival less stamp) differs by no more than D; and no record
// waits much longer than D, a record ahead of its port included.
//
// A port's records come mostly in time order: a record in line not older than the newest one
// queued in order joins the end of a ring (no allocation once the ring has grown to the
// queue's bound); an older one goes into a heap ordered by time stamp and arrival; records
// ahead of their ports, rare, into an ordered map of their own. Queueing and taking out cost
// O(1) for records in order, O(log n) for the others; the hold is decided in O(1).
//
// No lock: the forwarder holds its queue mutex around every call.
class ForwardingQueue {
 public:
  // The streaming ports, by mainboard number; drops every record (as clear does). A record of
  // another port adds that port.
  void setPorts(const std::map<int32_t, std::set<int32_t>>& ports);
  void setDelay(uint64_t milliseconds) { delayMs_ = milliseconds; }
  // Whether exactly one port streams, and it is this one.
  bool isOnlyPort(int32_t mainboardNumber, int32_t port) const;

  bool empty() const { return size() == 0; }
  size_t size() const { return ring_.size() + heap_.size() + ahead_.size(); }

  void push(ForwardedMessage message);
  // The records of a batch in turn (the batch is left empty). Their messages were made on a
  // data thread's processor: the line of each is asked for a few records ahead.
  void push(std::vector<ForwardedMessage>& batch);
  // The front; the queue must not be empty.
  const ForwardedMessage& front() const;
  // Takes the front out whatever the rule says (a stop, the end of a run); the queue must not
  // be empty.
  ForwardedMessage pop();
  // The arrival of the record that has waited longest, ahead of its port or not; the queue must
  // not be empty.
  uint64_t oldestArrival() const;

  // Moves into `out` (empty) what the rule lets go at nowMs, at most `limit` records: first the
  // front records in turn, then the records ahead of their ports that have waited D, alone.
  // Returns how many are in turn (the first ones of out). wakeMs: when the rule may next let a
  // record go without a new one coming (UINT64_MAX: not before one comes).
  size_t release(uint64_t nowMs, std::vector<ForwardedMessage>& out, size_t limit, uint64_t& wakeMs);

  // Drops every record and frees the storage; the ports stay, with nothing queued.
  void clear();

 private:
  // Grows by doubling, power-of-two capacity, so that a position wraps by a mask.
  template <typename T>
  class Ring {
   public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return items_[(head_ + i) & (items_.size() - 1)]; }
    const T& operator[](size_t i) const { return items_[(head_ + i) & (items_.size() - 1)]; }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size_ - 1]; }
    void pushBack(T item);
    T popFront();
    void clear();

   private:
    std::vector<T> items_;
    size_t head_ = 0;
    size_t size_ = 0;
  };
  struct Port {
    // Its records in line queued.
    uint32_t inLine = 0;
    bool seen = false;
    // Its last record: what the next one is measured against.
    uint64_t lastTimeStamp = 0;
    uint64_t lastArrivalMs = 0;
  };
  using PortKey = std::pair<int32_t, int32_t>;
  struct Entry {
    uint64_t timeStamp = 0;
    // Counts every record queued: equal time stamps leave in this order.
    uint64_t sequence = 0;
    ForwardedMessage message;
  };
  // (time stamp, sequence): the order of rule 1.
  using Key = std::pair<uint64_t, uint64_t>;
  // One per record queued since the longest-waiting one in line, in the order they came (with
  // its port, here rather than in the entry, which stays the size it packs in). A record ahead
  // of its port is passed over at once: its arrival is kept with it.
  struct Arrival {
    uint64_t arrivalMs = 0;
    uint32_t port = 0;
    bool queued = true;
    bool inLine = true;
  };
  // A record ahead of its port, by the order it came.
  struct AheadArrival {
    uint64_t arrivalMs = 0;
    Key key;
  };
  enum class Source { Ring, Heap, Ahead };

  static bool before(const Entry& a, const Entry& b) {
    return a.timeStamp != b.timeStamp ? a.timeStamp < b.timeStamp : a.sequence < b.sequence;
  }
  // std::push_heap keeps the largest first: the comparison is turned round for the earliest.
  struct LaterFirst {
    bool operator()(const Entry& a, const Entry& b) const { return before(b, a); }
  };
  Source frontSource() const;
  // The port's index in ports_.
  uint32_t portOf(const ForwardedMessage& message);
  bool isAhead(const Port& port, uint64_t timeStamp, uint64_t arrivalMs) const;
  // Whether the front waits at nowMs (rule 3); untilMs: when its wait ends, UINT64_MAX when no
  // record in line is queued.
  bool frontWaits(uint64_t nowMs, uint64_t& untilMs) const;
  // The record of that sequence number has left; leftInLine for a record in line.
  void left(uint64_t sequence);
  void leftInLine(uint64_t sequence);
  // Passes over what has left (or is ahead of its port) at the front of waiting_.
  void dropLeft();
  // Forgets the records ahead of their ports that left in turn, at the front of aheadArrivals_,
  // so that its front is always one still queued.
  void skipAheadGone();
  ForwardedMessage takeAhead(std::map<Key, ForwardedMessage>::iterator it);

  uint64_t delayMs_ = 0;
  std::vector<std::pair<PortKey, Port>> ports_;
  // Ports with no record in line queued.
  size_t portsWithout_ = 0;
  // Where each port was last found in ports_, by a few bits of its numbers: one comparison a
  // record, also where the ports' records come in turns.
  struct PortSlot {
    PortKey key{};
    uint32_t index = UINT32_MAX;
  };
  static constexpr size_t kPortSlots = 32;
  PortSlot portSlots_[kPortSlots];

  Ring<Entry> ring_;
  std::vector<Entry> heap_;
  std::map<Key, ForwardedMessage> ahead_;
  Ring<AheadArrival> aheadArrivals_;
  uint64_t sequences_ = 0;
  // waiting_[i] belongs to the record numbered firstWaiting_ + i; its front, when there is one,
  // is the longest-waiting record in line.
  Ring<Arrival> waiting_;
  uint64_t firstWaiting_ = 0;
  uint64_t newestArrival_ = 0;
};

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
// clocks a millisecond out of turn). Its lateness is its arrival less its time stamp; only
// differences of lateness mean anything, as the two clocks have no common origin.
//
// The rule, with D the forwarding delay:
// 1. Records leave in time-stamp order, equal stamps in the order they came; the first of that
//    order is the front. Rule 5 alone takes a record out of turn.
// 2. Each port has a reference lateness. Its first record sets it; its records in step with it
//    (within D) move it; a record more than D below it is ahead of its port (stamped far in the
//    future, a clock glitch), one more than D above it behind (stamped 0, a clock never set),
//    and neither moves it: the port's next record is measured against its last one in step.
//    The reference is confirmed once its records in step are no fewer than those off it.
//    Records off it that keep in step with each other set it anew: two of them an unconfirmed
//    one, three that outnumber those in step with it a confirmed one, and any number once they
//    have kept in step for max(D, 100 ms) (a clock that was set).
// 3. The flow: the largest group of ports whose references lie together (neighbours no more
//    than 5 s apart: a clock error lies further off than a port can lag); among equal ones the
//    one with more confirmed references, then the one that more ports' last records lie with,
//    then the one that was the flow, then the later one. Its measure is its least confirmed
//    reference. A port whose confirmed reference lies outside the group, and has for
//    max(D, 100 ms), is off the flow: its clock is far off, it neither holds the others nor
//    stands for itself. A record of a port whose reference lies off the flow that agrees with
//    the flow, or such a port's last record, sets the reference anew. A record more than D
//    below the measure is ahead of the flow.
// 4. A record stands for its port when its port is in the flow and the record is ahead of
//    neither its port nor the flow (a record behind stands: its port's next ones come later).
//    The front leaves once every streaming port in the flow has a standing record queued, or
//    once the record that has waited longest has waited D; it and every record before it in
//    time then leave. Each port's records come in time order, so once every port stands
//    nothing can still come before the front; and a port that falls silent holds the others up
//    by D at most. The longest-waiting record is measured whatever stamp it has: one stamped
//    earlier than those queued leaves first, holding nothing back.
// 5. The longest-waiting record, once it has waited D, leaves alone, out of turn, when it was
//    ahead of its port (a record of the port in step with the same reference came after it,
//    stamped earlier; or the port went on to a reference in the flow that it is ahead of), or
//    when it is ahead of every reference in the flow's group: it does not take the records
//    before it in time with it, and those keep their own wait.
// So where each port's records come in time order and its lateness varies by less than D,
// records whose lateness lies within D of the flow's measure go out in time order; those of
// ports that lag further, and records far off in time, may not; and no record waits longer
// than D, whatever it is stamped. A record stamped ahead of its port by less than about D
// plus the ports' lags is taken as one that came sooner, so is a port's first record less than
// 5 s off, when it is its port's only one.
//
// A port's records come mostly in time order: a record not ahead, and not older than the
// newest one queued in order, joins the end of a ring (no allocation once the ring has grown to
// the queue's bound); an older one goes into a heap ordered by time stamp and arrival; records
// ahead, rare, into an ordered map of their own. Queueing and taking out cost O(1) for records
// in order, O(log n) for the others and for one that leaves alone; the hold is decided in O(1),
// the flow measured again at most once a millisecond and when a reference is set or confirmed
// (O(p log p) for p ports).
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
  size_t size() const { return ring_.size() - ringTaken_ + heap_.size() + ahead_.size(); }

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

  // Moves into `out` (empty) what the rule lets go at nowMs, at most `limit` records, in the
  // order the rule let them go: first the front records in turn, then those that leave alone
  // (rule 5), in the order they came. A release ends with the first record in turn that would
  // follow one that left alone: the records of a port that left alone are stamped before its
  // later ones, which must not overtake them. Returns how many are in turn (the first ones of
  // out). wakeMs: when the rule may next let a record go without a new one coming (UINT64_MAX:
  // not before one comes; 0 when the release ended so).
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
    // Its standing records queued (rule 4), of its present reference.
    uint32_t standing = 0;
    // Counts the times its reference was set: a record queued under an earlier one no longer
    // stands for it.
    uint32_t generation = 0;
    bool offFlow = false;
    bool hasReference = false;
    // A record in step with the reference came after the one that set it: only confirmed
    // references measure the flow, so that a port's first record cannot, if it is far off.
    bool confirmed = false;
    bool hasCandidate = false;
    // Its records in step with the reference and off it since the reference was set, and when
    // that was; its records in step with the candidate.
    uint32_t inStep = 0;
    uint32_t offStep = 0;
    uint64_t referenceSinceMs = 0;
    uint32_t candidateCount = 0;
    bool hasLatest = false;
    // Latenesses in microseconds: the reference (rule 2); the last of the records off it that
    // keep in step with each other, since the first of them came; its last record's.
    int64_t reference = 0;
    int64_t candidate = 0;
    uint64_t candidateSinceMs = 0;
    int64_t latest = 0;
    // Its last record in step with its reference: a record queued under that reference before
    // it and stamped later was ahead of its port.
    uint64_t inStepStamp = 0;
    uint64_t inStepSequence = 0;
  };
  using PortKey = std::pair<int32_t, int32_t>;
  struct Entry {
    uint64_t timeStamp = 0;
    // Counts every record queued: equal time stamps leave in this order.
    uint64_t sequence = 0;
    // No message: taken out of the ring alone (rule 5), left until it reaches the ring's front.
    ForwardedMessage message;
  };
  // (time stamp, sequence): the order of rule 1.
  using Key = std::pair<uint64_t, uint64_t>;
  enum class Place : uint8_t { Ring, Heap, Ahead };
  // One per record queued since the longest-waiting one, in the order they came (with its port
  // and time stamp, here rather than in the entry, which stays the size it packs in).
  struct Arrival {
    uint64_t arrivalMs = 0;
    uint64_t timeStamp = 0;
    uint32_t port = 0;
    uint32_t generation = 0;
    // Where its entry is in heap_, while it is there.
    uint32_t heapSlot = 0;
    bool queued = true;
    bool standing = false;
    bool aheadOfPort = false;
    Place place = Place::Ring;
  };

  static bool before(const Entry& a, const Entry& b) {
    return a.timeStamp != b.timeStamp ? a.timeStamp < b.timeStamp : a.sequence < b.sequence;
  }
  // heap_ keeps the earliest first; each entry's slot is kept with its arrival, so that one
  // leaving alone is taken out in O(log n).
  void putInHeap(size_t slot, Entry entry);
  void siftUp(size_t slot);
  void siftDown(size_t slot);
  Entry takeFromHeap(size_t slot);
  Place frontPlace() const;
  // The port's index in ports_.
  uint32_t portOf(const ForwardedMessage& message);
  int64_t toleranceUs() const;
  // Rules 2 and 3 for a record of the port coming: moves the port's reference and the flow, and
  // tells whether the record is ahead of its port, whether it is ahead of the flow, and whether
  // it stands for its port.
  void classify(uint32_t index, int64_t lateness, uint64_t arrivalMs, bool& aheadOfPort, bool& aheadOfFlow,
                bool& standing);
  // Sets the port's reference and measures the flow again.
  void setReference(uint32_t index, int64_t lateness, uint64_t nowMs, bool confirmed);
  void resetReference(Port& port, int64_t lateness, uint64_t nowMs, bool confirmed);
  // Measures the flow (rule 3) and marks the ports off it.
  void measureFlow(uint64_t nowMs);
  void measureFlowIfDue(uint64_t nowMs);
  // How long records off a confirmed reference keep in step before they set it anew, and a
  // reference off the flow holds before its port goes off the flow.
  uint64_t settleMs() const;
  bool aheadOfFlow(int64_t lateness) const;
  bool agreesWithFlow(int64_t lateness) const;
  bool inFlowGroup(const Port& port) const;
  // Whether the port's reference lies with the flow: a confirmed one in its group, another one
  // where a record may agree with the flow.
  bool referenceLiesWithFlow(const Port& port) const;
  // Rule 5 for the longest-waiting record once it has waited D.
  bool leavesAlone(const Arrival& arrival, uint64_t sequence) const;
  // The record of that sequence number has left.
  void left(uint64_t sequence);
  // Passes over what has left at the front of waiting_.
  void dropLeft();
  // Passes over what was taken out alone at the front of ring_.
  void dropTaken();
  ForwardedMessage takeAhead(std::map<Key, ForwardedMessage>::iterator it);
  // Takes out the longest-waiting record, wherever it is queued (rule 5).
  ForwardedMessage takeLongestWaiting();

  uint64_t delayMs_ = 0;
  std::vector<std::pair<PortKey, Port>> ports_;
  // Ports in the flow with no standing record queued.
  size_t portsWithout_ = 0;
  // Where each port was last found in ports_, by a few bits of its numbers: one comparison a
  // record, also where the ports' records come in turns.
  struct PortSlot {
    PortKey key{};
    uint32_t index = UINT32_MAX;
  };
  static constexpr size_t kPortSlots = 32;
  PortSlot portSlots_[kPortSlots];

  // The flow (rule 3): whether a port has a reference, its least and greatest reference, and
  // whether a reference or a port's last record moved since it was measured, at flowMeasuredMs_.
  bool hasFlow_ = false;
  int64_t flowLow_ = 0;
  int64_t flowHigh_ = 0;
  // The least and greatest reference in the flow's group, confirmed or not.
  int64_t flowLowAll_ = 0;
  int64_t flowHighAll_ = 0;
  bool flowStale_ = false;
  uint64_t flowMeasuredMs_ = 0;
  // When a port whose reference lies off the flow goes off it.
  uint64_t nextFlowCheckMs_ = UINT64_MAX;
  // The ports with a reference, by reference, and their groups: room kept for measuring.
  std::vector<uint32_t> byReference_;
  std::vector<std::pair<size_t, size_t>> runs_;

  Ring<Entry> ring_;
  size_t ringTaken_ = 0;
  std::vector<Entry> heap_;
  std::map<Key, ForwardedMessage> ahead_;
  uint64_t sequences_ = 0;
  // waiting_[i] belongs to the record numbered firstWaiting_ + i; its front, when there is one,
  // is the longest-waiting record.
  Ring<Arrival> waiting_;
  uint64_t firstWaiting_ = 0;
  uint64_t newestArrival_ = 0;
  // Room kept for the records that leave alone in a release.
  std::vector<ForwardedMessage> alone_;
};

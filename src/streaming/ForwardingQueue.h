#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "streaming/StreamingThreadListener.h"

// The forwarder's records in time-stamp order, equal time stamps in the order they came. A
// port's records come mostly in time order: a record not older than the newest one queued in
// order joins the end of a ring (no allocation once the ring has grown to the queue's bound);
// an older one goes into a heap ordered by time stamp and arrival. The first record is the
// earlier of the two heads. Queueing and taking out cost O(1) for records in order, O(log n)
// for the others.
//
// Beside the order by time stamp the queue knows when its longest-waiting record came (the
// forwarder's hold is measured by it): a record stamped earlier than those queued goes first,
// but it must not make those wait longer.
//
// No lock: the forwarder holds its queue mutex around every call.
class ForwardingQueue {
 public:
  bool empty() const { return ring_.empty() && heap_.empty(); }
  size_t size() const { return ring_.size() + heap_.size(); }

  void push(ForwardedMessage message);
  // The first record; the queue must not be empty.
  const ForwardedMessage& front() const { return frontEntry().message; }
  // Takes the first record out; the queue must not be empty.
  ForwardedMessage pop();
  // The arrival (milliseconds) of the record that has waited longest; the queue must not be
  // empty. Arrivals count as never earlier than one queued before them (the data threads read
  // their clocks before they queue, so two of them may queue a millisecond out of turn).
  uint64_t oldestArrival() const { return waiting_.front().arrivalMs; }
  // Drops every record and frees the storage.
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
  struct Entry {
    uint64_t timeStamp = 0;
    // Counts every record queued: equal time stamps leave in this order.
    uint64_t sequence = 0;
    ForwardedMessage message;
  };
  // One per record queued since the longest-waiting one, in the order they came.
  struct Arrival {
    uint64_t arrivalMs = 0;
    bool queued = true;
  };
  static bool before(const Entry& a, const Entry& b) {
    return a.timeStamp != b.timeStamp ? a.timeStamp < b.timeStamp : a.sequence < b.sequence;
  }
  // Whether the first record is the heap's.
  bool heapFirst() const { return ring_.empty() || (!heap_.empty() && before(heap_.front(), ring_.front())); }
  const Entry& frontEntry() const { return heapFirst() ? heap_.front() : ring_.front(); }
  // The record of that sequence number has left: the longest-waiting one is the next still queued.
  void left(uint64_t sequence);

  Ring<Entry> ring_;
  std::vector<Entry> heap_;
  uint64_t sequences_ = 0;
  // waiting_[i] belongs to the record numbered firstWaiting_ + i.
  Ring<Arrival> waiting_;
  uint64_t firstWaiting_ = 0;
  uint64_t newestArrival_ = 0;
};

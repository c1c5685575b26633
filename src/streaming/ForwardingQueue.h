#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "streaming/StreamingThreadListener.h"

// The forwarder's records in time-stamp order, equal time stamps in the order they came. A
// port's records come mostly in time order: a record not older than the newest one queued in
// order joins the end of a ring (no allocation once the ring has grown to the queue's bound);
// an older one goes into a heap ordered by time stamp and arrival. The first record is the
// earlier of the two heads. Queueing and taking out cost O(1) for records in order, O(log n)
// for the others.
//
// No lock: the forwarder holds its queue mutex around every call.
class ForwardingQueue {
 public:
  bool empty() const { return ringSize_ == 0 && heap_.empty(); }
  size_t size() const { return ringSize_ + heap_.size(); }

  void push(ForwardedMessage message);
  // The first record; the queue must not be empty.
  const ForwardedMessage& front() const { return frontEntry().message; }
  // Takes the first record out; the queue must not be empty.
  ForwardedMessage pop();
  // Drops every record and frees the storage.
  void clear();

 private:
  struct Entry {
    uint64_t timeStamp = 0;
    uint64_t arrival = 0;
    ForwardedMessage message;
  };
  static bool before(const Entry& a, const Entry& b) {
    return a.timeStamp != b.timeStamp ? a.timeStamp < b.timeStamp : a.arrival < b.arrival;
  }
  // Whether the first record is the heap's.
  bool heapFirst() const { return ringSize_ == 0 || (!heap_.empty() && before(heap_.front(), ringAt(0))); }
  const Entry& frontEntry() const { return heapFirst() ? heap_.front() : ringAt(0); }
  const Entry& ringAt(size_t i) const { return ring_[(ringHead_ + i) & (ring_.size() - 1)]; }
  void growRing();

  // Power-of-two capacity, so that a position wraps by a mask.
  std::vector<Entry> ring_;
  size_t ringHead_ = 0;
  size_t ringSize_ = 0;
  std::vector<Entry> heap_;
  uint64_t arrivals_ = 0;
};

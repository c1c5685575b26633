#include "streaming/ForwardingQueue.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kFirstRingSize = 256;

}  // namespace

void ForwardingQueue::push(ForwardedMessage message) {
  Entry entry{message.message->getTimeStamp(), arrivals_++, std::move(message)};
  if (ringSize_ == 0 || entry.timeStamp >= ringAt(ringSize_ - 1).timeStamp) {
    if (ringSize_ == ring_.size()) growRing();
    ring_[(ringHead_ + ringSize_) & (ring_.size() - 1)] = std::move(entry);
    ++ringSize_;
    return;
  }
  heap_.push_back(std::move(entry));
  // std::push_heap keeps the largest first: the comparison is turned round for the earliest.
  std::push_heap(heap_.begin(), heap_.end(), [](const Entry& a, const Entry& b) { return before(b, a); });
}

ForwardedMessage ForwardingQueue::pop() {
  if (heapFirst()) {
    std::pop_heap(heap_.begin(), heap_.end(), [](const Entry& a, const Entry& b) { return before(b, a); });
    ForwardedMessage message = std::move(heap_.back().message);
    heap_.pop_back();
    return message;
  }
  Entry& first = ring_[ringHead_];
  ForwardedMessage message = std::move(first.message);
  ringHead_ = (ringHead_ + 1) & (ring_.size() - 1);
  --ringSize_;
  return message;
}

void ForwardingQueue::clear() {
  // The storage goes as well: after a burst it holds room for the queue's whole bound.
  std::vector<Entry>().swap(ring_);
  std::vector<Entry>().swap(heap_);
  ringHead_ = 0;
  ringSize_ = 0;
}

void ForwardingQueue::growRing() {
  std::vector<Entry> grown(ring_.empty() ? kFirstRingSize : ring_.size() * 2);
  for (size_t i = 0; i < ringSize_; ++i) grown[i] = std::move(ring_[(ringHead_ + i) & (ring_.size() - 1)]);
  ring_ = std::move(grown);
  ringHead_ = 0;
}

#include "streaming/ForwardingQueue.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kFirstRingSize = 256;

}  // namespace

template <typename T>
void ForwardingQueue::Ring<T>::pushBack(T item) {
  if (size_ == items_.size()) {
    std::vector<T> grown(items_.empty() ? kFirstRingSize : items_.size() * 2);
    for (size_t i = 0; i < size_; ++i) grown[i] = std::move((*this)[i]);
    items_ = std::move(grown);
    head_ = 0;
  }
  items_[(head_ + size_) & (items_.size() - 1)] = std::move(item);
  ++size_;
}

template <typename T>
T ForwardingQueue::Ring<T>::popFront() {
  T item = std::move(items_[head_]);
  head_ = (head_ + 1) & (items_.size() - 1);
  --size_;
  return item;
}

template <typename T>
void ForwardingQueue::Ring<T>::clear() {
  // The storage goes as well: after a burst it holds room for the queue's whole bound.
  std::vector<T>().swap(items_);
  head_ = 0;
  size_ = 0;
}

void ForwardingQueue::push(ForwardedMessage message) {
  newestArrival_ = std::max(newestArrival_, message.arrivalMs);
  waiting_.pushBack(Arrival{newestArrival_, true});
  Entry entry{message.message->getTimeStamp(), sequences_++, std::move(message)};
  if (ring_.empty() || entry.timeStamp >= ring_.back().timeStamp) {
    ring_.pushBack(std::move(entry));
    return;
  }
  heap_.push_back(std::move(entry));
  // std::push_heap keeps the largest first: the comparison is turned round for the earliest.
  std::push_heap(heap_.begin(), heap_.end(), [](const Entry& a, const Entry& b) { return before(b, a); });
}

ForwardedMessage ForwardingQueue::pop() {
  if (heapFirst()) {
    std::pop_heap(heap_.begin(), heap_.end(), [](const Entry& a, const Entry& b) { return before(b, a); });
    left(heap_.back().sequence);
    ForwardedMessage message = std::move(heap_.back().message);
    heap_.pop_back();
    return message;
  }
  Entry first = ring_.popFront();
  left(first.sequence);
  return std::move(first.message);
}

void ForwardingQueue::left(uint64_t sequence) {
  waiting_[sequence - firstWaiting_].queued = false;
  while (!waiting_.empty() && !waiting_.front().queued) {
    waiting_.popFront();
    ++firstWaiting_;
  }
}

void ForwardingQueue::clear() {
  ring_.clear();
  std::vector<Entry>().swap(heap_);
  waiting_.clear();
  firstWaiting_ = sequences_;
}

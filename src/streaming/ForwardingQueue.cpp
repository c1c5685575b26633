#include "streaming/ForwardingQueue.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr size_t kFirstRingSize = 256;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > kNever - b ? kNever : a + b; }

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

void ForwardingQueue::setPorts(const std::map<int32_t, std::set<int32_t>>& ports) {
  clear();
  ports_.clear();
  for (PortSlot& slot : portSlots_) slot = PortSlot{};
  for (const auto& [mainboard, numbers] : ports)
    for (const int32_t port : numbers) ports_.emplace_back(PortKey{mainboard, port}, Port{});
  portsWithout_ = ports_.size();
}

bool ForwardingQueue::isOnlyPort(int32_t mainboardNumber, int32_t port) const {
  return ports_.size() == 1 && ports_.front().first == PortKey{mainboardNumber, port};
}

uint32_t ForwardingQueue::portOf(const ForwardedMessage& message) {
  const PortKey key{message.mainboardNumber, message.port};
  PortSlot& slot =
      portSlots_[(static_cast<uint32_t>(key.second) ^ static_cast<uint32_t>(key.first) * 7u) & (kPortSlots - 1)];
  if (slot.index != UINT32_MAX && slot.key == key) return slot.index;
  uint32_t index = 0;
  while (index < ports_.size() && ports_[index].first != key) ++index;
  if (index == ports_.size()) {
    ports_.emplace_back(key, Port{});
    ++portsWithout_;
  }
  slot = PortSlot{key, index};
  return index;
}

bool ForwardingQueue::isAhead(const Port& port, uint64_t timeStamp, uint64_t arrivalMs) const {
  if (delayMs_ == 0 || !port.seen || timeStamp <= port.lastTimeStamp) return false;
  // Time stamps count microseconds, arrivals milliseconds.
  const uint64_t allowedMs = saturatingAdd(arrivalMs - port.lastArrivalMs, delayMs_);
  const uint64_t allowedUs = allowedMs > kNever / 1000 ? kNever : allowedMs * 1000;
  return timeStamp - port.lastTimeStamp > allowedUs;
}

void ForwardingQueue::push(ForwardedMessage message) {
  newestArrival_ = std::max(newestArrival_, message.arrivalMs);
  const uint64_t arrival = newestArrival_;
  const uint64_t timeStamp = message.message->getTimeStamp();
  const uint32_t index = portOf(message);
  Port& port = ports_[index].second;
  const bool ahead = isAhead(port, timeStamp, arrival);
  port.seen = true;
  port.lastTimeStamp = timeStamp;
  port.lastArrivalMs = arrival;
  const uint64_t sequence = sequences_++;
  waiting_.pushBack(Arrival{arrival, index, true, !ahead});
  if (ahead) {
    const Key key{timeStamp, sequence};
    ahead_.emplace(key, std::move(message));
    aheadArrivals_.pushBack(AheadArrival{arrival, key});
    dropLeft();
    return;
  }
  if (port.inLine++ == 0) --portsWithout_;
  Entry entry{timeStamp, sequence, std::move(message)};
  if (ring_.empty() || entry.timeStamp >= ring_.back().timeStamp) {
    ring_.pushBack(std::move(entry));
    return;
  }
  heap_.push_back(std::move(entry));
  std::push_heap(heap_.begin(), heap_.end(), LaterFirst{});
}

void ForwardingQueue::push(std::vector<ForwardedMessage>& batch) {
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < kAhead && i < batch.size(); ++i) __builtin_prefetch(batch[i].message.get());
  for (size_t i = 0; i < batch.size(); ++i) {
    if (i + kAhead < batch.size()) __builtin_prefetch(batch[i + kAhead].message.get());
    push(std::move(batch[i]));
  }
  batch.clear();
}

ForwardingQueue::Source ForwardingQueue::frontSource() const {
  Source first = Source::Ring;
  const Entry* entry = ring_.empty() ? nullptr : &ring_.front();
  if (!heap_.empty() && (entry == nullptr || before(heap_.front(), *entry))) {
    first = Source::Heap;
    entry = &heap_.front();
  }
  if (!ahead_.empty() && (entry == nullptr || ahead_.begin()->first < Key{entry->timeStamp, entry->sequence}))
    first = Source::Ahead;
  return first;
}

const ForwardedMessage& ForwardingQueue::front() const {
  switch (frontSource()) {
    case Source::Heap:
      return heap_.front().message;
    case Source::Ahead:
      return ahead_.begin()->second;
    case Source::Ring:
      break;
  }
  return ring_.front().message;
}

ForwardedMessage ForwardingQueue::pop() {
  switch (frontSource()) {
    case Source::Ahead:
      return takeAhead(ahead_.begin());
    case Source::Heap: {
      std::pop_heap(heap_.begin(), heap_.end(), LaterFirst{});
      ForwardedMessage message = std::move(heap_.back().message);
      const uint64_t sequence = heap_.back().sequence;
      heap_.pop_back();
      leftInLine(sequence);
      return message;
    }
    case Source::Ring:
      break;
  }
  Entry first = ring_.popFront();
  leftInLine(first.sequence);
  return std::move(first.message);
}

void ForwardingQueue::leftInLine(uint64_t sequence) {
  if (--ports_[waiting_[sequence - firstWaiting_].port].second.inLine == 0) ++portsWithout_;
  left(sequence);
}

ForwardedMessage ForwardingQueue::takeAhead(std::map<Key, ForwardedMessage>::iterator it) {
  const uint64_t sequence = it->first.second;
  ForwardedMessage message = std::move(it->second);
  ahead_.erase(it);
  skipAheadGone();
  left(sequence);
  return message;
}

void ForwardingQueue::left(uint64_t sequence) {
  // One ahead of its port may have been passed over already.
  if (sequence >= firstWaiting_) waiting_[sequence - firstWaiting_].queued = false;
  dropLeft();
}

void ForwardingQueue::dropLeft() {
  while (!waiting_.empty() && (!waiting_.front().queued || !waiting_.front().inLine)) {
    waiting_.popFront();
    ++firstWaiting_;
  }
}

void ForwardingQueue::skipAheadGone() {
  while (!aheadArrivals_.empty() && ahead_.find(aheadArrivals_.front().key) == ahead_.end())
    aheadArrivals_.popFront();
}

uint64_t ForwardingQueue::oldestArrival() const {
  if (aheadArrivals_.empty()) return waiting_.front().arrivalMs;
  if (waiting_.empty()) return aheadArrivals_.front().arrivalMs;
  return std::min(waiting_.front().arrivalMs, aheadArrivals_.front().arrivalMs);
}

bool ForwardingQueue::frontWaits(uint64_t nowMs, uint64_t& untilMs) const {
  untilMs = kNever;
  if (delayMs_ == 0 || portsWithout_ == 0) return false;
  if (waiting_.empty()) return true;
  const uint64_t arrival = waiting_.front().arrivalMs;
  if (nowMs > arrival && nowMs - arrival >= delayMs_) return false;
  untilMs = saturatingAdd(arrival, delayMs_);
  return true;
}

size_t ForwardingQueue::release(uint64_t nowMs, std::vector<ForwardedMessage>& out, size_t limit,
                                uint64_t& wakeMs) {
  uint64_t frontDue = kNever;
  while (out.size() < limit && !empty() && !frontWaits(nowMs, frontDue)) out.push_back(pop());
  const size_t inTurn = out.size();
  wakeMs = frontDue;
  while (!aheadArrivals_.empty()) {
    const AheadArrival& first = aheadArrivals_.front();
    const uint64_t due = saturatingAdd(first.arrivalMs, delayMs_);
    if (nowMs < due) {
      wakeMs = std::min(wakeMs, due);
      break;
    }
    if (out.size() >= limit) break;
    // Taking it out takes its arrival off the front as well.
    out.push_back(takeAhead(ahead_.find(first.key)));
  }
  return inTurn;
}

void ForwardingQueue::clear() {
  ring_.clear();
  std::vector<Entry>().swap(heap_);
  ahead_.clear();
  aheadArrivals_.clear();
  waiting_.clear();
  firstWaiting_ = sequences_;
  for (auto& [key, port] : ports_) port = Port{};
  portsWithout_ = ports_.size();
}

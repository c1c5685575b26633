#include "streaming/ForwardingQueue.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

namespace {

constexpr size_t kFirstRingSize = 256;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
// References further apart than this belong to clocks that disagree, not to ports that lag.
constexpr int64_t kFarUs = 5000000;
// The least time that a port's records keep in step off its reference before they set it anew.
constexpr uint64_t kLeastSettleMs = 100;
// Latenesses are counted within this bound (time stamps past it, year 75,000, are far ahead
// anyway), so that the difference of two never overflows.
constexpr uint64_t kLatenessBound = uint64_t{1} << 61;

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > kNever - b ? kNever : a + b; }

// Arrivals count milliseconds, time stamps microseconds.
int64_t latenessOf(uint64_t timeStamp, uint64_t arrivalMs) {
  const uint64_t arrivalUs = arrivalMs > kLatenessBound / 1000 ? kLatenessBound : arrivalMs * 1000;
  return static_cast<int64_t>(arrivalUs) - static_cast<int64_t>(std::min(timeStamp, kLatenessBound));
}

bool within(int64_t a, int64_t b, int64_t tolerance) { return a >= b ? a - b <= tolerance : b - a <= tolerance; }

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

int64_t ForwardingQueue::toleranceUs() const {
  constexpr uint64_t kLongest = uint64_t{1} << 40;
  return static_cast<int64_t>(std::min(delayMs_, kLongest) * 1000);
}

bool ForwardingQueue::aheadOfFlow(int64_t lateness) const {
  return hasFlow_ && lateness < flowLow_ - toleranceUs();
}

bool ForwardingQueue::leavesAlone(const Arrival& arrival, uint64_t sequence) const {
  // Measured by what the port and the flow are now: a reference set since from a record far off
  // may have been set anew meanwhile.
  const Port& port = ports_[arrival.port].second;
  const int64_t lateness = latenessOf(arrival.timeStamp, arrival.arrivalMs);
  const int64_t tolerance = toleranceUs();
  if (arrival.generation == port.generation) {
    // Off its port's reference, and a record of the port in step with it came after it,
    // stamped earlier (a record in step and out of turn goes in turn).
    if (arrival.aheadOfPort && port.inStepSequence > sequence && port.inStepStamp < arrival.timeStamp) return true;
  } else if (lateness < port.reference - tolerance && referenceLiesWithFlow(port)) {
    // Ahead of the reference its port went on to, one that lies with the flow (not a clock set
    // far off).
    return true;
  }
  // Ahead of every port of the flow, also those that have sent one record: what lags the
  // confirmed ones by more than D may be a port that simply comes sooner.
  return hasFlow_ && lateness < flowLowAll_ - tolerance;
}

bool ForwardingQueue::inFlowGroup(const Port& port) const {
  // Other groups lay more than kFarUs away when it was measured; references move a little since.
  return port.reference >= flowLowAll_ - kFarUs / 2 && port.reference <= flowHighAll_ + kFarUs / 2;
}

bool ForwardingQueue::referenceLiesWithFlow(const Port& port) const {
  if (!hasFlow_ || !port.hasReference) return true;
  return port.confirmed ? inFlowGroup(port) : agreesWithFlow(port.reference);
}

bool ForwardingQueue::agreesWithFlow(int64_t lateness) const {
  return hasFlow_ && lateness >= flowLow_ - toleranceUs() && lateness <= flowHigh_ + kFarUs;
}

void ForwardingQueue::classify(uint32_t index, int64_t lateness, uint64_t arrivalMs, bool& aheadOfPort,
                               bool& isAheadOfFlow, bool& standing) {
  aheadOfPort = false;
  isAheadOfFlow = false;
  standing = true;
  // Nothing is held: the references stay as they were.
  if (delayMs_ == 0) return;
  const int64_t tolerance = toleranceUs();
  Port& port = ports_[index].second;
  port.latest = lateness;
  port.hasLatest = true;
  flowStale_ = true;
  measureFlowIfDue(arrivalMs);
  if (!port.hasReference) {
    // Its first record: the flow tells whether it is far off.
    setReference(index, lateness, arrivalMs, false);
  } else if (within(lateness, port.reference, tolerance)) {
    port.reference = lateness;
    port.hasCandidate = false;
    if (port.inStep != UINT32_MAX) ++port.inStep;
    // Confirmed once its records in step are no fewer than those off it: not by a second
    // glitch like the first among records that are right.
    if (!port.confirmed && port.inStep >= port.offStep) {
      port.confirmed = true;
      measureFlow(arrivalMs);
    }
  } else if (!referenceLiesWithFlow(port) && agreesWithFlow(lateness)) {
    // Its reference came from a record far off; this one lies with the others.
    setReference(index, lateness, arrivalMs, false);
  } else if (port.hasCandidate && within(lateness, port.candidate, tolerance)) {
    port.candidate = lateness;
    if (port.offStep != UINT32_MAX) ++port.offStep;
    if (port.candidateCount != UINT32_MAX) ++port.candidateCount;
    // Records in step with each other take over from an unconfirmed reference at once, from a
    // confirmed one once they outnumber the records in step with it (a reference that two
    // glitches set) or have kept in step for a while (a clock that was set).
    const bool outnumber = port.confirmed ? port.candidateCount >= 3 && port.candidateCount > port.inStep
                                          : port.candidateCount >= 2;
    if (outnumber || arrivalMs - port.candidateSinceMs >= settleMs())
      setReference(index, lateness, arrivalMs, true);
    else
      aheadOfPort = lateness < port.reference - tolerance;
  } else {
    port.hasCandidate = true;
    port.candidate = lateness;
    port.candidateSinceMs = arrivalMs;
    port.candidateCount = 1;
    if (port.offStep != UINT32_MAX) ++port.offStep;
    aheadOfPort = lateness < port.reference - tolerance;
  }
  isAheadOfFlow = aheadOfFlow(lateness);
  standing = port.hasReference && !port.offFlow && !aheadOfPort && !isAheadOfFlow;
}

void ForwardingQueue::setReference(uint32_t index, int64_t lateness, uint64_t nowMs, bool confirmed) {
  resetReference(ports_[index].second, lateness, nowMs, confirmed);
  measureFlow(nowMs);
}

void ForwardingQueue::resetReference(Port& port, int64_t lateness, uint64_t nowMs, bool confirmed) {
  port.reference = lateness;
  port.hasReference = true;
  port.confirmed = confirmed;
  port.inStep = 0;
  port.offStep = 0;
  port.referenceSinceMs = nowMs;
  port.hasCandidate = false;
  // What it queued under the reference it had no longer stands for it, nor is it measured
  // against the records that come under this one.
  ++port.generation;
  if (port.standing != 0) {
    port.standing = 0;
    if (!port.offFlow) ++portsWithout_;
  }
}

void ForwardingQueue::measureFlowIfDue(uint64_t nowMs) {
  if ((flowStale_ && nowMs != flowMeasuredMs_) || nowMs >= nextFlowCheckMs_) measureFlow(nowMs);
}

uint64_t ForwardingQueue::settleMs() const { return std::max(delayMs_, kLeastSettleMs); }

void ForwardingQueue::measureFlow(uint64_t nowMs) {
  flowStale_ = false;
  flowMeasuredMs_ = nowMs;
  byReference_.clear();
  for (uint32_t i = 0; i < ports_.size(); ++i)
    if (ports_[i].second.hasReference) byReference_.push_back(i);
  const auto port = [&](size_t i) -> const Port& { return ports_[byReference_[i]].second; };
  std::sort(byReference_.begin(), byReference_.end(),
            [&](uint32_t a, uint32_t b) { return ports_[a].second.reference < ports_[b].second.reference; });
  runs_.clear();
  size_t largest = 0;
  for (size_t begin = 0, end = 0; begin < byReference_.size(); begin = end) {
    end = begin + 1;
    while (end < byReference_.size() && port(end).reference - port(end - 1).reference <= kFarUs) ++end;
    runs_.emplace_back(begin, end);
    largest = std::max(largest, end - begin);
  }
  // The largest group; among equals the one that more ports' last records lie with (groups are
  // more than kFarUs apart: half of it on either side keeps them apart), then the one that was
  // the flow, then the later one (the ports that lag more).
  size_t bestBegin = 0;
  size_t bestEnd = 0;
  std::tuple<size_t, size_t, bool> best{0, 0, false};
  for (const auto& [begin, end] : runs_) {
    if (end - begin != largest) continue;
    const int64_t low = port(begin).reference;
    const int64_t high = port(end - 1).reference;
    size_t confirmed = 0;
    for (size_t i = begin; i < end; ++i) confirmed += port(i).confirmed;
    size_t agreeing = 0;
    for (const auto& [key, each] : ports_)
      agreeing += each.hasLatest && each.latest >= low - kFarUs / 2 && each.latest <= high + kFarUs / 2;
    const bool wasFlow = hasFlow_ && high >= flowLowAll_ - kFarUs && low <= flowHigh_ + kFarUs;
    const std::tuple<size_t, size_t, bool> rank{confirmed, agreeing, wasFlow};
    if (bestEnd == 0 || rank >= best) {
      bestBegin = begin;
      bestEnd = end;
      best = rank;
    }
  }
  hasFlow_ = bestEnd != 0;
  if (hasFlow_) {
    // Measured by the confirmed references of the group, if it has any: a port's first record
    // may be a glitch less than kFarUs off.
    bool confirmed = false;
    for (size_t i = bestBegin; i < bestEnd; ++i) confirmed = confirmed || port(i).confirmed;
    flowLow_ = INT64_MAX;
    flowHigh_ = INT64_MIN;
    flowLowAll_ = port(bestBegin).reference;
    flowHighAll_ = port(bestEnd - 1).reference;
    for (size_t i = bestBegin; i < bestEnd; ++i) {
      if (confirmed && !port(i).confirmed) continue;
      flowLow_ = std::min(flowLow_, port(i).reference);
      flowHigh_ = std::max(flowHigh_, port(i).reference);
    }
    // A port whose reference came from a record far off, and whose last record lies with the
    // flow, takes that one: it holds the others again from now on.
    for (auto& [key, port] : ports_)
      if (!referenceLiesWithFlow(port) && port.hasLatest && agreesWithFlow(port.latest))
        resetReference(port, port.latest, nowMs, false);
  }
  nextFlowCheckMs_ = kNever;
  for (auto& [key, port] : ports_) {
    // A reference that a glitch or two may have set keeps its port holding the others: it goes
    // off the flow once its reference is confirmed and has held for a while.
    bool offFlow = hasFlow_ && port.confirmed && !inFlowGroup(port);
    if (offFlow && nowMs - port.referenceSinceMs < settleMs()) {
      nextFlowCheckMs_ = std::min(nextFlowCheckMs_, port.referenceSinceMs + settleMs());
      offFlow = false;
    }
    if (offFlow == port.offFlow) continue;
    port.offFlow = offFlow;
    if (port.standing != 0) continue;
    if (offFlow)
      --portsWithout_;
    else
      ++portsWithout_;
  }
}

void ForwardingQueue::push(ForwardedMessage message) {
  newestArrival_ = std::max(newestArrival_, message.arrivalMs);
  const uint64_t arrival = newestArrival_;
  const uint64_t timeStamp = message.message->getTimeStamp();
  const uint32_t index = portOf(message);
  bool aheadOfPort = false;
  bool isAheadOfFlow = false;
  bool standing = false;
  classify(index, latenessOf(timeStamp, arrival), arrival, aheadOfPort, isAheadOfFlow, standing);
  Port& port = ports_[index].second;
  const uint64_t sequence = sequences_++;
  if (delayMs_ != 0 && port.hasReference && within(latenessOf(timeStamp, arrival), port.reference, toleranceUs())) {
    port.inStepStamp = timeStamp;
    port.inStepSequence = sequence;
  }
  const Place place = aheadOfPort || isAheadOfFlow                                    ? Place::Ahead
                      : ring_.empty() || timeStamp >= ring_.back().timeStamp ? Place::Ring
                                                                             : Place::Heap;
  waiting_.pushBack(Arrival{arrival, timeStamp, index, port.generation, 0, true, standing, aheadOfPort, place});
  if (standing && port.standing++ == 0 && !port.offFlow) --portsWithout_;
  switch (place) {
    case Place::Ahead:
      ahead_.emplace(Key{timeStamp, sequence}, std::move(message));
      return;
    case Place::Ring:
      ring_.pushBack(Entry{timeStamp, sequence, std::move(message)});
      return;
    case Place::Heap:
      break;
  }
  heap_.push_back(Entry{timeStamp, sequence, std::move(message)});
  siftUp(heap_.size() - 1);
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

ForwardingQueue::Place ForwardingQueue::frontPlace() const {
  Place first = Place::Ring;
  const Entry* entry = ring_.empty() ? nullptr : &ring_.front();
  if (!heap_.empty() && (entry == nullptr || before(heap_.front(), *entry))) {
    first = Place::Heap;
    entry = &heap_.front();
  }
  if (!ahead_.empty() && (entry == nullptr || ahead_.begin()->first < Key{entry->timeStamp, entry->sequence}))
    first = Place::Ahead;
  return first;
}

const ForwardedMessage& ForwardingQueue::front() const {
  switch (frontPlace()) {
    case Place::Heap:
      return heap_.front().message;
    case Place::Ahead:
      return ahead_.begin()->second;
    case Place::Ring:
      break;
  }
  return ring_.front().message;
}

ForwardedMessage ForwardingQueue::pop() {
  switch (frontPlace()) {
    case Place::Ahead:
      return takeAhead(ahead_.begin());
    case Place::Heap: {
      Entry first = takeFromHeap(0);
      left(first.sequence);
      return std::move(first.message);
    }
    case Place::Ring:
      break;
  }
  Entry first = ring_.popFront();
  dropTaken();
  left(first.sequence);
  return std::move(first.message);
}

ForwardedMessage ForwardingQueue::takeAhead(std::map<Key, ForwardedMessage>::iterator it) {
  const uint64_t sequence = it->first.second;
  ForwardedMessage message = std::move(it->second);
  ahead_.erase(it);
  left(sequence);
  return message;
}

ForwardedMessage ForwardingQueue::takeLongestWaiting() {
  const Arrival& first = waiting_.front();
  const uint64_t sequence = firstWaiting_;
  const Key key{first.timeStamp, sequence};
  switch (first.place) {
    case Place::Ahead:
      return takeAhead(ahead_.find(key));
    case Place::Ring: {
      // Only a record that the flow left behind after it was queued (its port's clock turned out
      // far off): the ring is in key order.
      size_t low = 0;
      size_t high = ring_.size();
      while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (Key{ring_[middle].timeStamp, ring_[middle].sequence} < key)
          low = middle + 1;
        else
          high = middle;
      }
      ForwardedMessage message = std::move(ring_[low].message);
      ++ringTaken_;
      dropTaken();
      left(sequence);
      return message;
    }
    case Place::Heap:
      break;
  }
  Entry entry = takeFromHeap(first.heapSlot);
  left(sequence);
  return std::move(entry.message);
}

void ForwardingQueue::putInHeap(size_t slot, Entry entry) {
  waiting_[entry.sequence - firstWaiting_].heapSlot = static_cast<uint32_t>(slot);
  heap_[slot] = std::move(entry);
}

void ForwardingQueue::siftUp(size_t slot) {
  Entry entry = std::move(heap_[slot]);
  while (slot > 0) {
    const size_t parent = (slot - 1) / 2;
    if (!before(entry, heap_[parent])) break;
    putInHeap(slot, std::move(heap_[parent]));
    slot = parent;
  }
  putInHeap(slot, std::move(entry));
}

void ForwardingQueue::siftDown(size_t slot) {
  Entry entry = std::move(heap_[slot]);
  for (;;) {
    size_t child = 2 * slot + 1;
    if (child >= heap_.size()) break;
    if (child + 1 < heap_.size() && before(heap_[child + 1], heap_[child])) ++child;
    if (!before(heap_[child], entry)) break;
    putInHeap(slot, std::move(heap_[child]));
    slot = child;
  }
  putInHeap(slot, std::move(entry));
}

ForwardingQueue::Entry ForwardingQueue::takeFromHeap(size_t slot) {
  Entry taken = std::move(heap_[slot]);
  Entry last = std::move(heap_.back());
  heap_.pop_back();
  if (slot < heap_.size()) {
    heap_[slot] = std::move(last);
    if (slot > 0 && before(heap_[slot], heap_[(slot - 1) / 2]))
      siftUp(slot);
    else
      siftDown(slot);
  }
  return taken;
}

void ForwardingQueue::left(uint64_t sequence) {
  Arrival& arrival = waiting_[sequence - firstWaiting_];
  arrival.queued = false;
  if (arrival.standing) {
    Port& port = ports_[arrival.port].second;
    if (arrival.generation == port.generation && --port.standing == 0 && !port.offFlow) ++portsWithout_;
  }
  dropLeft();
}

void ForwardingQueue::dropLeft() {
  while (!waiting_.empty() && !waiting_.front().queued) {
    waiting_.popFront();
    ++firstWaiting_;
  }
}

void ForwardingQueue::dropTaken() {
  while (!ring_.empty() && ring_.front().message.message == nullptr) {
    ring_.popFront();
    --ringTaken_;
  }
}

uint64_t ForwardingQueue::oldestArrival() const { return waiting_.front().arrivalMs; }

size_t ForwardingQueue::release(uint64_t nowMs, std::vector<ForwardedMessage>& out, size_t limit,
                                uint64_t& wakeMs) {
  measureFlowIfDue(nowMs);
  wakeMs = kNever;
  alone_.clear();
  while (out.size() + alone_.size() < limit && !empty()) {
    if (delayMs_ != 0 && portsWithout_ != 0) {
      const Arrival& first = waiting_.front();
      const uint64_t due = saturatingAdd(first.arrivalMs, delayMs_);
      if (nowMs < due) {
        wakeMs = due;
        break;
      }
      if (leavesAlone(first, firstWaiting_)) {
        alone_.push_back(takeLongestWaiting());
        continue;
      }
    }
    if (!alone_.empty()) {
      wakeMs = 0;
      break;
    }
    out.push_back(pop());
  }
  const size_t inTurn = out.size();
  for (ForwardedMessage& message : alone_) out.push_back(std::move(message));
  alone_.clear();
  return inTurn;
}

void ForwardingQueue::clear() {
  ring_.clear();
  ringTaken_ = 0;
  std::vector<Entry>().swap(heap_);
  ahead_.clear();
  waiting_.clear();
  firstWaiting_ = sequences_;
  for (auto& [key, port] : ports_) port = Port{};
  portsWithout_ = ports_.size();
  hasFlow_ = false;
  flowStale_ = false;
  nextFlowCheckMs_ = kNever;
}

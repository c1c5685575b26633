#include "streaming/MessageForwarderThread.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"
#include "client/base/ClientErrorTexts.h"
#include "common/ClientLogHandler.h"
#include "messages/core/MessageBase.h"
#include "platform/Clock.h"
#include "streaming/ChannelListRegistry.h"
#include "streaming/SourceChannelNames.h"
#include "streaming/StreamingErrors.h"
#include "streaming/StreamingLog.h"

namespace {

using namespace std::chrono_literals;

// An empty queue is looked at again after this at the latest (a record wakes it at once).
constexpr auto kIdleWait = 20ms;

}  // namespace

MessageForwarderThread::MessageForwarderThread(ForwarderOwner& owner, uint64_t forwardingDelayMs,
                                               uint32_t instanceNumber)
    : owner_(owner), instanceNumber_(instanceNumber), delayMs_(forwardingDelayMs) {}

MessageForwarderThread::~MessageForwarderThread() {
  running_.store(false);
  {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    queueChanged_.notify_all();
    roomMade_.notify_all();
  }
  join();
  clearQueue();
}

void MessageForwarderThread::setForwardingDelay(uint64_t milliseconds) {
  delayMs_.store(milliseconds);
  const std::lock_guard<std::mutex> lock(queueMutex_);
  queueChanged_.notify_all();
}

void MessageForwarderThread::setTimeZone(bool useLoggerTimeZone, const std::string& timeZone) {
  useLoggerTimeZone_ = useLoggerTimeZone;
  timeZone_ = timeZone;
  formatter_.setFormatterTimeZone(useLoggerTimeZone ? timeZone : std::string("UTC0"));
}

void MessageForwarderThread::setChannelMappings(const std::map<int32_t, ChannelMapping>& mappings) {
  channelMappings_.clear();
  for (const auto& [mainboard, mapping] : mappings) channelMappings_[mainboard].assign(mapping);
}

void MessageForwarderThread::setStreamingPorts(const std::map<int32_t, std::set<int32_t>>& ports) {
  const std::lock_guard<std::mutex> lock(queueMutex_);
  pending_.clear();
  for (const auto& [mainboard, numbers] : ports)
    for (const int32_t port : numbers) pending_[mainboard][static_cast<uint16_t>(port)] = 0;
}

bool MessageForwarderThread::startAndWait() {
  if (isStarted()) return true;
  {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    loopRuns_ = false;
  }
  running_.store(true);
  if (start() != 0) {
    running_.store(false);
    return false;
  }
  std::unique_lock<std::mutex> lock(queueMutex_);
  queueChanged_.wait(lock, [this] { return loopRuns_; });
  return true;
}

void MessageForwarderThread::stopAndJoin() {
  if (onForwarderThread()) return;
  running_.store(false);
  {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    queueChanged_.notify_all();
    roomMade_.notify_all();
  }
  join();
}

bool MessageForwarderThread::onForwarderThread() const {
  const uint32_t id = threadId_.load();
  return id != 0 && id == static_cast<uint32_t>(ClientLogHandler::currentThreadId());
}

void MessageForwarderThread::threadCode() {
  threadId_.store(static_cast<uint32_t>(ClientLogHandler::currentThreadId()));
  logIdentity_ = owner_.connectionName();
  StreamingLog::info(logIdentity_, "MessageForwarderThread::threadCode",
                     "BUG 10246 ENTER MessageForwarderThread " + std::to_string(threadId_.load()),
                     StreamingLog::Copies::ClientOnly);
  clearQueue();
  errorStop_.store(false);
  {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    droppedWhileStopped_ = 0;
    loopRuns_ = true;
    queueChanged_.notify_all();
  }
  while (running_.load()) forwardMessages();
  // What is still queued goes out in order, then every report that waits: a stop loses nothing
  // that had arrived.
  for (;;) {
    std::vector<ForwardedMessage> ready;
    {
      const std::lock_guard<std::mutex> lock(queueMutex_);
      // The hold rule is over: everything goes.
      while (!queue_.empty() && ready.size() < kReleaseBatch) {
        ready.push_back(std::move(queue_.begin()->second));
        queue_.erase(queue_.begin());
      }
      roomMade_.notify_all();
    }
    if (ready.empty()) break;
    deliverAll(ready);
  }
  deliverReports(std::numeric_limits<uint64_t>::max(), listeners());
  if (errorStop_.load()) owner_.startStopStreamingThread();
  clearQueue();
  StreamingLog::info(logIdentity_, "MessageForwarderThread::threadCode",
                     "BUG 10246 EXIT MessageForwarderThread " + std::to_string(threadId_.load()),
                     StreamingLog::Copies::ClientOnly);
  const std::lock_guard<std::mutex> lock(queueMutex_);
  loopRuns_ = false;
  threadId_.store(0);
}

void MessageForwarderThread::clearQueue() {
  const std::lock_guard<std::mutex> lock(queueMutex_);
  queue_.clear();
}

bool MessageForwarderThread::isHeldBack(uint64_t nowMs, uint64_t& releaseAtMs) const {
  const uint64_t delay = delayMs_.load();
  if (delay == 0) return false;
  const uint64_t arrival = queue_.begin()->second.arrivalMs;
  const uint64_t age = nowMs - arrival;
  if (age >= delay) return false;
  for (const auto& [mainboard, ports] : pending_)
    for (const auto& [port, count] : ports)
      if (count == 0) {
        releaseAtMs = arrival + delay;
        return true;
      }
  return false;
}

void MessageForwarderThread::forwardMessages() {
  std::vector<ForwardedMessage>& ready = ready_;
  ready.clear();
  ready.reserve(kReleaseBatch);
  {
    std::unique_lock<std::mutex> lock(queueMutex_);
    if (queue_.empty()) {
      platform::waitFor(queueChanged_, lock, kIdleWait, [this] { return !queue_.empty() || !running_.load(); });
      return;
    }
    uint64_t releaseAt = 0;
    const uint64_t now = streamingSteadyMilliseconds();
    if (isHeldBack(now, releaseAt)) {
      // Wakes when a record comes (it may fill the last empty port) or the first one is due.
      const size_t queued = queue_.size();
      platform::waitFor(queueChanged_, lock, std::chrono::milliseconds(releaseAt - now),
                        [&] { return queue_.size() != queued || !running_.load(); });
      return;
    }
    takeReleased(ready, now);
  }
  deliverAll(ready);
}

void MessageForwarderThread::takeReleased(std::vector<ForwardedMessage>& ready, uint64_t nowMs) {
  uint64_t releaseAt = 0;
  // Each record in turn, as long as the hold rule lets the first one go.
  while (!queue_.empty() && ready.size() < kReleaseBatch && (ready.empty() || !isHeldBack(nowMs, releaseAt))) {
    auto first = queue_.begin();
    uint32_t& count = pending_[first->second.mainboardNumber][static_cast<uint16_t>(first->second.port)];
    if (count > 0) --count;
    ready.push_back(std::move(first->second));
    queue_.erase(first);
  }
  roomMade_.notify_all();
}

void MessageForwarderThread::deliverAll(std::vector<ForwardedMessage>& ready) {
  if (ready.empty()) return;
  const Listeners current = listeners();
  for (ForwardedMessage& forwarded : ready) {
    const auto mapping = channelMappings_.find(forwarded.mainboardNumber);
    const ChannelMapping& channels =
        mapping != channelMappings_.end() && !mapping->second.getMappings().empty() ? mapping->second : emptyMapping_;
    if (reportsWaiting_.load(std::memory_order_acquire)) deliverReports(forwarded.message->getTimeStamp(), current);
    if (!current->empty()) deliver(forwarded, getSourceChannelName(*forwarded.message, channels), current);
  }
  ready.clear();
}

void MessageForwarderThread::deliver(ForwardedMessage& forwarded, const std::string& name,
                                     const Listeners& listeners) {
  MessageBase& message = *forwarded.message;
  const std::lock_guard<std::mutex> delivery(deliveryMutex_);
  {
    const std::lock_guard<std::mutex> lock(currentMutex_);
    currentMessage_ = &message;
  }
  bool rendered = false;
  uint64_t seen = removals_.load();
  Listeners current = listeners;
  for (IKRNXStreamingListener* listener : *listeners) {
    // A listener removed by an earlier one of this round (from inside its call) is not called.
    if (!stillListening(listener, listeners, seen, current)) continue;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (listener->isAsciiListener()) {
      if (!rendered) {
        line_.clear();
        formatter_.format(message, line_);
        // One line, as the maker's ASCII files hold it: line ends a recorded text brings in are
        // shown as ".".
        std::replace_if(line_.begin(), line_.end(), [](char c) { return c == '\r' || c == '\n'; }, '.');
        line_.push_back('\0');
        rendered = true;
      }
      data = reinterpret_cast<const uint8_t*>(line_.data());
      length = static_cast<uint32_t>(line_.size() - 1);
    } else {
      if (message.getByteArray().empty()) message.updateByteArray(false, false);
      const std::vector<uint8_t>& raw = message.getByteArray();
      const size_t skip = raw.size() >= 2 && raw[0] == 0x55 && raw[1] == 0xAA ? 2 : 0;
      data = raw.data() + skip;
      length = static_cast<uint32_t>(raw.size() - skip);
    }
    {
      const std::lock_guard<std::mutex> lock(currentMutex_);
      currentData_ = data;
    }
    listener->onMessage(data, length, name.c_str());
  }
  const std::lock_guard<std::mutex> lock(currentMutex_);
  currentData_ = nullptr;
  currentMessage_ = nullptr;
}

void MessageForwarderThread::deliverReports(uint64_t below, const Listeners& listeners) {
  std::vector<Report> due;
  {
    const std::lock_guard<std::mutex> lock(reportMutex_);
    auto end = reports_.lower_bound(below);
    if (below == std::numeric_limits<uint64_t>::max()) end = reports_.end();
    for (auto it = reports_.begin(); it != end; ++it) due.push_back(std::move(it->second));
    reports_.erase(reports_.begin(), end);
    reportsWaiting_.store(!reports_.empty(), std::memory_order_release);
  }
  if (due.empty() || listeners->empty()) return;
  const std::lock_guard<std::mutex> delivery(deliveryMutex_);
  for (const Report& report : due) {
    const ChannelListRegistry::Entry live(report.channels.get());
    // The count is unsigned 32-bit for listeners: a larger one goes out in parts.
    for (uint64_t left = report.count; left > 0;) {
      const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(left, std::numeric_limits<uint32_t>::max()));
      uint64_t seen = removals_.load();
      Listeners current = listeners;
      for (IKRNXStreamingListener* listener : *listeners)
        if (stillListening(listener, listeners, seen, current)) listener->onDataDiscarded(part, report.channels.get());
      left -= part;
    }
  }
}

bool MessageForwarderThread::stillListening(IKRNXStreamingListener* listener, const Listeners& round, uint64_t& seen,
                                            Listeners& current) {
  const uint64_t now = removals_.load();
  if (now != seen) {
    seen = now;
    current = listeners();
  }
  // Nothing removed since the round began: every listener of its list is still there.
  if (current.get() == round.get()) return true;
  return std::find(current->begin(), current->end(), listener) != current->end();
}

MessageForwarderThread::Listeners MessageForwarderThread::listeners() {
  const std::lock_guard<std::mutex> lock(listMutex_);
  return listeners_;
}

void MessageForwarderThread::addListener(IKRNXStreamingListener* listener) {
  if (listener == nullptr) return;
  const std::lock_guard<std::mutex> lock(listMutex_);
  auto copy = std::make_shared<std::vector<IKRNXStreamingListener*>>(*listeners_);
  copy->push_back(listener);
  listeners_ = std::move(copy);
}

void MessageForwarderThread::removeListener(IKRNXStreamingListener* listener) {
  if (listener == nullptr) return;
  {
    const std::lock_guard<std::mutex> lock(listMutex_);
    auto copy = std::make_shared<std::vector<IKRNXStreamingListener*>>(*listeners_);
    const auto it = std::find(copy->begin(), copy->end(), listener);
    if (it == copy->end()) return;
    copy->erase(it);
    listeners_ = std::move(copy);
    ++removals_;
  }
  // A delivery that took the old list may still be calling the listener: the caller may free
  // it once this returns. From inside a call (the forwarder thread) there is nothing to wait for.
  if (!onForwarderThread()) {
    const std::lock_guard<std::mutex> delivery(deliveryMutex_);
  }
}

int32_t MessageForwarderThread::computeListenerMode() {
  const Listeners current = listeners();
  bool text = false;
  bool raw = false;
  for (IKRNXStreamingListener* listener : *current) {
    (listener->isAsciiListener() ? text : raw) = true;
    if (text && raw) return 3;
  }
  return text ? 1 : raw ? 2 : 0;
}

void MessageForwarderThread::notifyLoggerDropped(int32_t mainboardNumber) {
  const Listeners current = listeners();
  for (IKRNXStreamingListener* listener : *current) listener->onLoggerDropped(mainboardNumber);
}

int64_t MessageForwarderThread::sourceChannelIdOf(const uint8_t* data) {
  const std::lock_guard<std::mutex> lock(currentMutex_);
  if (currentMessage_ == nullptr || data == nullptr || data != currentData_) return 0;
  return currentMessage_->getChannelKey();
}

uint64_t MessageForwarderThread::timeStampOf(const uint8_t* data) {
  const std::lock_guard<std::mutex> lock(currentMutex_);
  if (currentMessage_ == nullptr || data == nullptr || data != currentData_) return 0;
  return currentMessage_->getTimeStamp();
}

bool MessageForwarderThread::onMessageReceived(ForwardedMessage message) {
  std::vector<ForwardedMessage> one;
  one.push_back(std::move(message));
  return onMessagesReceived(one);
}

bool MessageForwarderThread::onMessagesReceived(std::vector<ForwardedMessage>& messages) {
  std::unique_lock<std::mutex> lock(queueMutex_);
  // A full queue makes the data thread wait (and its receive buffer fill, which drops what it
  // cannot hold): the queue never takes more than its bound.
  roomMade_.wait(lock, [this] { return queue_.size() < kMaxQueued || !running_.load(); });
  if (!running_.load()) {
    // Only after an abort, while the stop is on its way: the listeners have heard error 72.
    if (droppedWhileStopped_ == 0)
      StreamingLog::info(logIdentity_, "MessageForwarderThread::onMessageReceived",
                         "Forwarder thread not running - delete and return");
    droppedWhileStopped_ += messages.size();
    messages.clear();
    return false;
  }
  for (ForwardedMessage& message : messages) {
    ++pending_[message.mainboardNumber][static_cast<uint16_t>(message.port)];
    const uint64_t timeStamp = message.message->getTimeStamp();
    queue_.emplace(timeStamp, std::move(message));
  }
  messages.clear();
  queueChanged_.notify_all();
  return true;
}

void MessageForwarderThread::onThreadError(int32_t kind, int32_t /*port*/) {
  if (kind != 1) return;
  // Once per run, whichever port closed first.
  if (errorStop_.exchange(true)) return;
  running_.store(false);
  {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    queueChanged_.notify_all();
    roomMade_.notify_all();
  }
  StreamingLog::error(logIdentity_, "MessageForwarderThread::onThreadError",
                      "Buffer overrun, data streaming has been stopped.");
  StreamingLog::error(logIdentity_, "MessageForwarderThread::onThreadError",
                      "Increase your process performance or reduce bus traffic.");
  const std::string text = ClientErrorTexts::getClientMessageText(StreamingErrors::kStreamingAborted, "");
  const Listeners current = listeners();
  const std::lock_guard<std::mutex> delivery(deliveryMutex_);
  for (IKRNXStreamingListener* listener : *current) {
    const std::string copy = text;
    listener->onError(StreamingError{StreamingErrors::kStreamingAborted, copy.c_str()});
  }
}

void MessageForwarderThread::onDataDiscarded(uint64_t count, const StreamingChannelList& channels,
                                             uint64_t timeStamp) {
  if (count == 0) return;
  auto copy = std::make_shared<const StreamingChannelList>(channels);
  const std::lock_guard<std::mutex> lock(reportMutex_);
  // Every report is kept, also two with the same time stamp: each one counts bytes lost.
  reports_.emplace(timeStamp, Report{std::move(copy), count});
  reportsWaiting_.store(true, std::memory_order_release);
}

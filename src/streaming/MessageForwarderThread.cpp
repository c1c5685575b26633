#include "streaming/MessageForwarderThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"
#include "client/base/ClientErrorTexts.h"
#include "common/ClientLogHandler.h"
#include "conversion/text/OneLineText.h"
#include "messages/core/MessageBase.h"
#include "platform/Clock.h"
#include "streaming/ChannelListRegistry.h"
#include "streaming/PayloadPrefetch.h"
#include "streaming/RawRecordMessage.h"
#include "streaming/SourceChannelNames.h"
#include "streaming/StreamingErrors.h"
#include "streaming/StreamingLog.h"

namespace {

using namespace std::chrono_literals;

// An empty queue is looked at again after this at the latest (a record wakes it at once).
constexpr auto kIdleWait = 20ms;

// The bytes a record took on its port's connection, sync word included.
uint64_t receivedBytes(const MessageBase& message) {
  const std::vector<uint8_t>& raw = message.getByteArray();
  if (raw.empty()) return uint64_t{message.getLength()} + 4;
  return raw.size() + 2 - RawRecordMessage::recordStart(raw);
}

// Counts a thread that waits for the delivery mutex until it has had it (declared before the
// lock, so that it ends after it), and then wakes the delivery that let the mutex go for it.
class DeliveryWait {
 public:
  DeliveryWait(std::atomic<int>& waiters, std::mutex& mutex, std::condition_variable& served)
      : waiters_(waiters), mutex_(mutex), served_(served) {
    ++waiters_;
  }
  ~DeliveryWait() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      --waiters_;
    }
    served_.notify_all();
  }
  DeliveryWait(const DeliveryWait&) = delete;
  DeliveryWait& operator=(const DeliveryWait&) = delete;

 private:
  std::atomic<int>& waiters_;
  std::mutex& mutex_;
  std::condition_variable& served_;
};

// The records were made on a data thread's processor: the lines a delivery reads (the message,
// the vector of its kept bytes and, for text lines, its payload; the bytes) are asked for a few
// records ahead, each once the line that leads to it has had time to come.
void prefetchAhead(const std::vector<ForwardedMessage>& ready, size_t i, bool text) {
  constexpr size_t kMessageAhead = 8;
  constexpr size_t kVectorAhead = 4;
  constexpr size_t kBytesAhead = 2;
  if (i == 0)
    for (size_t j = 0; j < kMessageAhead && j < ready.size(); ++j) __builtin_prefetch(ready[j].message.get());
  if (i + kMessageAhead < ready.size()) __builtin_prefetch(ready[i + kMessageAhead].message.get());
  if (i + kVectorAhead < ready.size()) {
    const MessageBase& message = *ready[i + kVectorAhead].message;
    __builtin_prefetch(&message.getByteArray());
    if (text) prefetchPayload<0>(message);
  }
  if (i + kBytesAhead < ready.size()) __builtin_prefetch(ready[i + kBytesAhead].message->getByteArray().data());
}

}  // namespace

MessageForwarderThread::MessageForwarderThread(ForwarderOwner& owner, uint64_t forwardingDelayMs,
                                               uint32_t instanceNumber)
    : owner_(owner), instanceNumber_(instanceNumber) {
  queue_.setDelay(forwardingDelayMs);
}

MessageForwarderThread::~MessageForwarderThread() {
  dropping_.store(true);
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
  const std::lock_guard<std::mutex> lock(queueMutex_);
  queue_.setDelay(milliseconds);
  ++delayChanges_;
  queueChanged_.notify_all();
}

void MessageForwarderThread::setTimeZone(bool useLoggerTimeZone, const std::string& timeZone) {
  useLoggerTimeZone_ = useLoggerTimeZone;
  timeZone_ = timeZone;
  formatter_.setFormatterTimeZone(useLoggerTimeZone ? timeZone : std::string("UTC0"));
}

void MessageForwarderThread::setChannelMappings(const std::map<int32_t, ChannelMapping>& mappings,
                                                const std::map<int32_t, ChannelStartOffsets>& starts) {
  channelMappings_.clear();
  for (const auto& [mainboard, mapping] : mappings) {
    ChannelMapping& moved = channelMappings_[mainboard];
    moved.assign(mapping);
    // The same starts as the member's data threads apply to its records.
    const auto memberStarts = starts.find(mainboard);
    if (memberStarts != starts.end()) moved.applyStartOffsets(memberStarts->second);
  }
}

void MessageForwarderThread::setStreamingPorts(const std::map<int32_t, std::set<int32_t>>& ports) {
  {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.setPorts(ports);
  }
  const std::lock_guard<std::mutex> lock(reportMutex_);
  portChannels_.clear();
}

void MessageForwarderThread::onPortChannels(int32_t mainboardNumber, int32_t port,
                                            const StreamingChannelList& channels) {
  auto copy = std::make_shared<const StreamingChannelList>(channels);
  const std::lock_guard<std::mutex> lock(reportMutex_);
  portChannels_[{mainboardNumber, port}] = std::move(copy);
}

bool MessageForwarderThread::startAndWait() {
  if (isStarted()) return true;
  {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    loopRuns_ = false;
  }
  {
    // Reports made after the last run's end (its ports stopping after an abort) belong to no
    // record of this one.
    const std::lock_guard<std::mutex> lock(reportMutex_);
    reports_.clear();
    reportsWaiting_.store(false);
  }
  dropping_.store(false);
  running_.store(true);
  if (start() != 0) {
    running_.store(false);
    return false;
  }
  std::unique_lock<std::mutex> lock(queueMutex_);
  queueChanged_.wait(lock, [this] { return loopRuns_; });
  return true;
}

void MessageForwarderThread::beginStop() {
  dropping_.store(true);
  const std::lock_guard<std::mutex> lock(queueMutex_);
  queueChanged_.notify_all();
  roomMade_.notify_all();
}

void MessageForwarderThread::stopAndJoin() {
  if (onForwarderThread()) return;
  dropping_.store(true);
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

thread_local const MessageForwarderThread::DeliveringHere* MessageForwarderThread::DeliveringHere::innermost_ =
    nullptr;

bool MessageForwarderThread::onDeliveringThread() const {
  for (const DeliveringHere* call = DeliveringHere::innermost_; call != nullptr; call = call->outer_)
    if (call->forwarder_ == this) return true;
  return false;
}

bool MessageForwarderThread::insideListenerCall() { return DeliveringHere::innermost_ != nullptr; }

MessageForwarderThread::DeliveringHere::DeliveringHere(const MessageForwarderThread& forwarder)
    : forwarder_(&forwarder), outer_(innermost_) {
  innermost_ = this;
}

MessageForwarderThread::DeliveringHere::~DeliveringHere() { innermost_ = outer_; }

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
  // After an abort what came before the end of the connection still goes out in order; after a
  // stop (also one that comes meanwhile) what is queued is dropped and reported. Then every
  // report that waits. A data thread delivering its batch finishes it first (none starts now).
  for (;;) {
    std::vector<ForwardedMessage> ready;
    bool drop = false;
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      queueChanged_.wait(lock, [this] { return !callerDelivers_; });
      drop = dropping_.load();
      // The hold rule is over: everything goes.
      while (!queue_.empty() && (drop || ready.size() < kReleaseBatch)) ready.push_back(queue_.pop());
      roomMade_.notify_all();
    }
    if (ready.empty()) break;
    if (drop) {
      reportUndelivered(ready, 0);
      continue;
    }
    deliverAll(ready, false, ready.size());
  }
  deliverReports(std::numeric_limits<uint64_t>::max());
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
  {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.clear();
  }
  std::vector<std::unique_ptr<MessageBase>> spent;
  {
    const std::lock_guard<std::mutex> lock(spentMutex_);
    spent.swap(spent_);
    spentElsewhere_ = false;
  }
}

void MessageForwarderThread::forwardMessages() {
  std::vector<ForwardedMessage>& ready = ready_;
  ready.clear();
  ready.reserve(kReleaseBatch);
  size_t inTurn = 0;
  {
    std::unique_lock<std::mutex> lock(queueMutex_);
    if (dropping_.load() && !queue_.empty()) {
      // A stop has begun: what is queued is not delivered any more.
      while (!queue_.empty()) ready.push_back(queue_.pop());
      roomMade_.notify_all();
      lock.unlock();
      reportUndelivered(ready, 0);
      ready.clear();
      return;
    }
    if (queue_.empty() || callerDelivers_) {
      // What is queued while a data thread delivers goes out after its batch.
      platform::waitFor(queueChanged_, lock, kIdleWait,
                        [this] { return (!queue_.empty() && !callerDelivers_) || !running_.load(); });
      return;
    }
    const uint64_t now = streamingSteadyMilliseconds();
    uint64_t wakeAt = 0;
    inTurn = queue_.release(now, ready, kReleaseBatch, wakeAt);
    if (ready.empty()) {
      // Wakes when a record comes (it may fill the last empty port), when the delay changes or
      // when a wait ends.
      const size_t queued = queue_.size();
      const uint64_t changes = delayChanges_;
      const uint64_t waitMs = wakeAt > now ? std::min(wakeAt - now, kLongestWaitMs) : 1;
      platform::waitFor(queueChanged_, lock, std::chrono::milliseconds(waitMs),
                        [&] { return queue_.size() != queued || delayChanges_ != changes || !running_.load(); });
      return;
    }
    roomMade_.notify_all();
    releasing_ = true;
  }
  deliverAll(ready, false, inTurn);
  const std::lock_guard<std::mutex> lock(queueMutex_);
  releasing_ = false;
}

bool MessageForwarderThread::mayDeliverOnCaller(const std::vector<ForwardedMessage>& messages) const {
  if (!running_.load() || dropping_.load() || !loopRuns_ || releasing_ || callerDelivers_ || !queue_.empty())
    return false;
  // One streaming port, and the batch is its: no other port's record can be due before these.
  const ForwardedMessage& first = messages.front();
  if (!queue_.isOnlyPort(first.mainboardNumber, first.port)) return false;
  return std::all_of(messages.begin(), messages.end(), [&](const ForwardedMessage& m) {
    return m.port == first.port && m.mainboardNumber == first.mainboardNumber;
  });
}

bool MessageForwarderThread::deliverOnCaller(std::vector<ForwardedMessage>& messages) {
  if (messages.empty()) return true;
  {
    const std::lock_guard<std::mutex> lock(queueMutex_);
    if (!mayDeliverOnCaller(messages)) return false;
    callerDelivers_ = true;
  }
  // In time order, equal time stamps as they came, as the queue would release them.
  const auto earlier = [](const ForwardedMessage& a, const ForwardedMessage& b) {
    return a.message->getTimeStamp() < b.message->getTimeStamp();
  };
  if (!std::is_sorted(messages.begin(), messages.end(), earlier))
    std::stable_sort(messages.begin(), messages.end(), earlier);
  deliverAll(messages, true, messages.size());
  const std::lock_guard<std::mutex> lock(queueMutex_);
  callerDelivers_ = false;
  // The forwarder thread waits for this batch only with records queued behind it or at its
  // end; a wake for every batch would cost the data thread a system call each time.
  if (!queue_.empty() || !running_.load()) queueChanged_.notify_all();
  return true;
}

void MessageForwarderThread::deliverAll(std::vector<ForwardedMessage>& ready, bool madeHere, size_t inTurn) {
  if (ready.empty()) return;
  {
    // One hold of the delivery mutex for the step, let go between two records while another
    // thread waits for it (a removal, an abort): a slow listener holds such a thread up for one
    // call, not for the step. The listeners are read under it, so that a removal that has
    // returned left none of them to this step.
    std::unique_lock<std::mutex> delivery(deliveryMutex_);
    const DeliveringHere here(*this);
    Listeners list;
    uint64_t version = 0;
    bool text = false;
    // Each record goes to the listeners registered when its delivery begins: a change made
    // meanwhile (from inside a call, a report's or a kind's included, or by another thread)
    // counts from the next record on. Each listener's kind is asked when the list is read, not
    // once a record; a kind asked may change the list too, which is then read again.
    const auto readListeners = [&] {
      do {
        version = readList(list);
        asciiListeners_.clear();
        for (IKRNXStreamingListener* listener : *list)
          asciiListeners_.push_back(mayCall(listener) && listener->isAsciiListener());
        text = std::find(asciiListeners_.begin(), asciiListeners_.end(), true) != asciiListeners_.end();
      } while (listVersion_.load(std::memory_order_acquire) != version);
    };
    readListeners();
    const ChannelMapping* channels = &emptyMapping_;
    int32_t mainboard = 0;
    bool mappingKnown = false;
    for (size_t i = 0; i < ready.size(); ++i) {
      if (dropping_.load(std::memory_order_relaxed)) {
        // A stop has begun: the call under way was the last one.
        reportUndelivered(ready, i);
        break;
      }
      if (deliveryWaiters_.load(std::memory_order_relaxed) != 0) {
        // Every thread waiting has the mutex before the next record: a plain unlock and lock
        // let this thread take it straight back, and a removal could wait for the whole step.
        delivery.unlock();
        {
          std::unique_lock<std::mutex> waiters(waitersMutex_);
          waitersServed_.wait(waiters, [this] { return deliveryWaiters_.load() == 0; });
        }
        delivery.lock();
      }
      // Changes come through the list mutex, or, from this thread, before this point.
      if (listVersion_.load(std::memory_order_acquire) != version) readListeners();
      ForwardedMessage& forwarded = ready[i];
      // A record out of turn (stamped ahead of its port) takes only its own port's reports
      // with it: the others keep their place among the records in line, and a port's report
      // of what it dropped still comes before the port's records that followed the drop.
      if (reportsWaiting_.load(std::memory_order_acquire)) {
        // With nobody to hear them, the reports that come due are dropped as they would be
        // delivered.
        std::vector<Report> due =
            takeDueReports(forwarded.message->getTimeStamp(), i < inTurn ? nullptr : &forwarded);
        callReports(due, *list);
        // A change made inside a report counts from this record.
        if (listVersion_.load(std::memory_order_acquire) != version) readListeners();
      }
      if (list->empty()) continue;
      if (!madeHere) prefetchAhead(ready, i, text);
      if (!mappingKnown || forwarded.mainboardNumber != mainboard) {
        mainboard = forwarded.mainboardNumber;
        mappingKnown = true;
        const auto mapping = channelMappings_.find(mainboard);
        channels = mapping != channelMappings_.end() && !mapping->second.getMappings().empty() ? &mapping->second
                                                                                               : &emptyMapping_;
      }
      // The busiest kinds are named in place; the others through a text.
      const MessageBase& message = *forwarded.message;
      const size_t named =
          isRawRecord(message)
              ? writeSourceChannelName(rawName_, static_cast<const RawRecordMessage&>(message).getNameFields(), *channels)
              : writeSourceChannelName(rawName_, message, *channels);
      if (named != 0) {
        deliver(forwarded, *list, rawName_);
      } else {
        setSourceChannelName(name_, message, *channels);
        deliver(forwarded, *list, name_.c_str());
      }
      // What a listener removed from inside a call of this record may go now: the next record
      // reads the list again.
      if (!retired_.empty()) retired_.clear();
    }
    setCurrent(nullptr, 0, 0);
    retired_.clear();
  }
  freeRetiredIfIdle();
  // The spent messages go back to the data threads, which decode the next records into them on
  // their own heap; what they do not take ends here.
  {
    const std::lock_guard<std::mutex> lock(spentMutex_);
    if (!madeHere && !ready.empty() && spent_.size() < kMaxSpent) spentElsewhere_ = true;
    for (ForwardedMessage& forwarded : ready) {
      if (spent_.size() >= kMaxSpent) break;
      spent_.push_back(std::move(forwarded.message));
    }
  }
  ready.clear();
}

void MessageForwarderThread::deliver(ForwardedMessage& forwarded, const std::vector<IKRNXStreamingListener*>& all,
                                     const char* name) {
  MessageBase& message = *forwarded.message;
  const bool undecoded = isRawRecord(message);
  bool rendered = false;
  bool keyed = false;
  int64_t key = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    IKRNXStreamingListener* listener = all[i];
    if (!mayCall(listener)) continue;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (asciiListeners_[i]) {
      if (!rendered) {
        line_.clear();
        bool recordedText = false;
        if (undecoded) {
          // Taken undecoded while raw listeners alone listened: the text listener that came
          // since gets the line of the message the decoding path would have made.
          const std::unique_ptr<MessageBase> decoded = static_cast<const RawRecordMessage&>(message).decoded();
          if (decoded) recordedText = formatter_.format(*decoded, line_);
        } else {
          recordedText = formatter_.format(message, line_);
        }
        // One line, as the maker's ASCII files hold it: line ends a recorded text brings in are
        // shown as ".". Only a line that copies a recorded text can hold one; the bus records'
        // lines, nearly all of them, are not looked through.
        if (recordedText) onelinetext::copyAsOneLine(line_.data(), line_.data(), line_.size());
        line_.push_back('\0');
        rendered = true;
      }
      data = reinterpret_cast<const uint8_t*>(line_.data());
      length = static_cast<uint32_t>(line_.size() - 1);
    } else if (undecoded) {
      // Kept from the sync word on: the bytes themselves are the listener's to read.
      const std::vector<uint8_t>& raw = message.getByteArray();
      data = raw.data() + 2;
      length = static_cast<uint32_t>(raw.size() - 2);
    } else {
      if (message.getByteArray().empty()) message.updateByteArray(false, false);
      const std::vector<uint8_t>& raw = message.getByteArray();
      const size_t skip = RawRecordMessage::recordStart(raw);
      data = raw.data() + skip;
      length = static_cast<uint32_t>(raw.size() - skip);
    }
    if (!keyed) {
      key = message.getChannelKey();
      keyed = true;
    }
    setCurrent(data, key, message.getTimeStamp());
    listener->onMessage(data, length, name);
  }
}

std::vector<MessageForwarderThread::Report> MessageForwarderThread::takeDueReports(uint64_t below,
                                                                                const ForwardedMessage* ofPort) {
  std::vector<Report> due;
  const std::lock_guard<std::mutex> lock(reportMutex_);
  auto end = reports_.lower_bound(below);
  if (below == std::numeric_limits<uint64_t>::max()) end = reports_.end();
  for (auto it = reports_.begin(); it != end;) {
    const Report& report = it->second;
    if (ofPort != nullptr && (report.mainboardNumber != ofPort->mainboardNumber || report.port != ofPort->port)) {
      ++it;
      continue;
    }
    due.push_back(std::move(it->second));
    it = reports_.erase(it);
  }
  reportsWaiting_.store(!reports_.empty(), std::memory_order_release);
  return due;
}

void MessageForwarderThread::reportUndelivered(const std::vector<ForwardedMessage>& records, size_t from) {
  struct Lost {
    uint64_t bytes = 0;
    uint64_t firstTime = std::numeric_limits<uint64_t>::max();
  };
  std::map<std::pair<int32_t, int32_t>, Lost> lost;
  for (size_t i = from; i < records.size(); ++i) {
    const ForwardedMessage& record = records[i];
    if (!record.message) continue;
    Lost& port = lost[{record.mainboardNumber, record.port}];
    port.bytes += receivedBytes(*record.message);
    port.firstTime = std::min(port.firstTime, record.message->getTimeStamp());
  }
  if (lost.empty()) return;
  const std::lock_guard<std::mutex> lock(reportMutex_);
  for (const auto& [port, dropped] : lost) {
    const auto channels = portChannels_.find(port);
    reports_.emplace(dropped.firstTime,
                     Report{channels != portChannels_.end() ? channels->second : noChannels_, dropped.bytes,
                            port.first, port.second});
  }
  reportsWaiting_.store(true, std::memory_order_release);
}

template <typename Call>
void MessageForwarderThread::callListeners(Call&& call) {
  if (onDeliveringThread()) {
    // From inside a listener call: this thread holds the delivery mutex already.
    const Listeners all = listeners();
    call(*all);
    return;
  }
  {
    const DeliveryWait wait(deliveryWaiters_, waitersMutex_, waitersServed_);
    const std::lock_guard<std::mutex> delivery(deliveryMutex_);
    const DeliveringHere here(*this);
    Listeners all;
    readList(all);
    call(*all);
    retired_.clear();
  }
  freeRetiredIfIdle();
}

void MessageForwarderThread::deliverReports(uint64_t below) {
  const std::vector<Report> due = takeDueReports(below);
  if (due.empty()) return;
  callListeners([&](const std::vector<IKRNXStreamingListener*>& all) { callReports(due, all); });
}

void MessageForwarderThread::callReports(const std::vector<Report>& due,
                                         const std::vector<IKRNXStreamingListener*>& all) {
  for (const Report& report : due) {
    const ChannelListRegistry::Entry live(report.channels.get());
    // The count is unsigned 32-bit for listeners: a larger one goes out in parts.
    for (uint64_t left = report.count; left > 0;) {
      const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(left, std::numeric_limits<uint32_t>::max()));
      for (IKRNXStreamingListener* listener : all)
        if (mayCall(listener)) listener->onDataDiscarded(part, report.channels.get());
      left -= part;
    }
  }
}

MessageForwarderThread::Listeners MessageForwarderThread::listeners() {
  const std::lock_guard<std::mutex> lock(listMutex_);
  return listeners_;
}

uint64_t MessageForwarderThread::readList(Listeners& list) {
  // What was retired here left the list before it is read below, and the list it was in is
  // done with: it goes first (after the lock, on leaving).
  std::vector<std::shared_ptr<void>> gone;
  {
    const std::lock_guard<std::mutex> lock(retiredMutex_);
    gone.swap(retiredElsewhere_);
  }
  const std::lock_guard<std::mutex> lock(listMutex_);
  list = listeners_;
  // The removals made elsewhere so far are in the list read.
  foreignRemoved_.clear();
  foreignSeen_ = foreignRemovals_.load(std::memory_order_relaxed);
  return listVersion_.load(std::memory_order_relaxed);
}

bool MessageForwarderThread::mayCall(IKRNXStreamingListener* listener) {
  if (foreignRemovals_.load(std::memory_order_acquire) == foreignSeen_) return true;
  const std::lock_guard<std::mutex> lock(listMutex_);
  return std::find(foreignRemoved_.begin(), foreignRemoved_.end(), listener) == foreignRemoved_.end();
}

void MessageForwarderThread::freeRetiredIfIdle() {
  // Whoever holds the delivery mutex looks again once it lets it go.
  while (retiredWaiting_.load()) {
    if (!deliveryMutex_.try_lock()) return;
    retiredWaiting_.store(false);
    // No delivery is under way: nothing can reach what was retired, and no list read before the
    // removals is still in use.
    std::vector<std::shared_ptr<void>> gone;
    {
      const std::lock_guard<std::mutex> lock(retiredMutex_);
      gone.swap(retiredElsewhere_);
    }
    {
      const std::lock_guard<std::mutex> lock(listMutex_);
      foreignRemoved_.clear();
      foreignSeen_ = foreignRemovals_.load(std::memory_order_relaxed);
    }
    deliveryMutex_.unlock();
  }
}

void MessageForwarderThread::addListener(IKRNXStreamingListener* listener) {
  if (listener == nullptr) return;
  const std::lock_guard<std::mutex> lock(listMutex_);
  auto copy = std::make_shared<std::vector<IKRNXStreamingListener*>>(*listeners_);
  copy->push_back(listener);
  listeners_ = std::move(copy);
  listVersion_.fetch_add(1, std::memory_order_release);
}

void MessageForwarderThread::removeListener(IKRNXStreamingListener* listener, std::shared_ptr<void> owned) {
  if (listener == nullptr) return;
  const bool here = onDeliveringThread();
  // From inside a call of another forwarder's listeners (another streaming object's): this
  // thread must not wait for a delivery here, which may itself wait for that call.
  const bool elsewhere = !here && insideListenerCall();
  {
    const std::lock_guard<std::mutex> lock(listMutex_);
    auto copy = std::make_shared<std::vector<IKRNXStreamingListener*>>(*listeners_);
    const auto it = std::find(copy->begin(), copy->end(), listener);
    if (it == copy->end()) return;
    copy->erase(it);
    listeners_ = std::move(copy);
    listVersion_.fetch_add(1, std::memory_order_release);
    if (elsewhere) {
      // A delivery under way calls it no more: each call looks here first.
      foreignRemoved_.push_back(listener);
      foreignRemovals_.fetch_add(1, std::memory_order_release);
    }
  }
  if (here) {
    // From inside a call of this forwarder's listeners: the record under way may still call it,
    // so what the library made for it lives until that record is delivered.
    if (owned) retired_.push_back(std::move(owned));
    return;
  }
  if (elsewhere) {
    // A call under way here may still be in it: what the library made for it goes once no
    // delivery holds a list read before this removal.
    if (owned) {
      const std::lock_guard<std::mutex> lock(retiredMutex_);
      retiredElsewhere_.push_back(std::move(owned));
    }
    retiredWaiting_.store(true);
    freeRetiredIfIdle();
    return;
  }
  // A delivery that read the old list may still be calling the listener: the caller may free it
  // once this returns, and so is `owned` at the end of this call.
  {
    const DeliveryWait wait(deliveryWaiters_, waitersMutex_, waitersServed_);
    const std::lock_guard<std::mutex> delivery(deliveryMutex_);
  }
  freeRetiredIfIdle();
}

int32_t MessageForwarderThread::computeListenerMode() {
  // Asking a listener its kind is a listener call like any other: under the delivery mutex,
  // from a copy of the list, so that a change made inside the query (the listener asked removing
  // itself or another, or adding one) returns at once, and a removal from another thread waits
  // until no query can reach the listener it frees.
  int32_t mode = 0;
  const auto ask = [&](const std::vector<IKRNXStreamingListener*>& all) {
    bool text = false;
    bool raw = false;
    for (IKRNXStreamingListener* listener : all) {
      if (!mayCall(listener)) continue;
      (listener->isAsciiListener() ? text : raw) = true;
      if (text && raw) break;
    }
    mode = text && raw ? kBothKinds : text ? 1 : raw ? 2 : 0;
  };
  if (onDeliveringThread() || !insideListenerCall()) {
    callListeners(ask);
    return mode;
  }
  // Inside another forwarder's listener call, whose delivery a delivery here may be waiting for:
  // the delivery mutex is only tried. While this forwarder delivers, the kinds cannot be asked;
  // both kinds serve every listener (the data threads decode and keep the bytes) until the next
  // change or start.
  {
    std::unique_lock<std::mutex> delivery(deliveryMutex_, std::try_to_lock);
    if (!delivery.owns_lock()) return kBothKinds;
    const DeliveringHere here(*this);
    Listeners all;
    readList(all);
    ask(*all);
    retired_.clear();
  }
  freeRetiredIfIdle();
  return mode;
}

void MessageForwarderThread::notifyLoggerDropped(int32_t mainboardNumber) {
  callListeners([&](const std::vector<IKRNXStreamingListener*>& all) {
    for (IKRNXStreamingListener* listener : all)
      if (mayCall(listener)) listener->onLoggerDropped(mainboardNumber);
  });
}

void MessageForwarderThread::setCurrent(const uint8_t* data, int64_t key, uint64_t timeStamp) {
  const uint64_t sequence = currentSequence_.load(std::memory_order_relaxed);
  currentSequence_.store(sequence + 1, std::memory_order_relaxed);
  // Each store releases the odd count before it: a reader that sees one of the new values sees
  // the count changed.
  currentData_.store(data, std::memory_order_release);
  currentKey_.store(key, std::memory_order_release);
  currentTime_.store(timeStamp, std::memory_order_release);
  currentSequence_.store(sequence + 2, std::memory_order_release);
}

bool MessageForwarderThread::readCurrent(const uint8_t* data, int64_t& key, uint64_t& timeStamp) const {
  for (;;) {
    const uint64_t before = currentSequence_.load(std::memory_order_acquire);
    // Odd: the forwarder is writing the three, which takes a few instructions.
    if ((before & 1) != 0) continue;
    // Acquiring loads: the count is read again only after them.
    const uint8_t* const current = currentData_.load(std::memory_order_acquire);
    key = currentKey_.load(std::memory_order_acquire);
    timeStamp = currentTime_.load(std::memory_order_acquire);
    if (currentSequence_.load(std::memory_order_relaxed) == before) return data != nullptr && current == data;
  }
}

int64_t MessageForwarderThread::sourceChannelIdOf(const uint8_t* data) {
  int64_t key = 0;
  uint64_t timeStamp = 0;
  return readCurrent(data, key, timeStamp) ? key : 0;
}

uint64_t MessageForwarderThread::timeStampOf(const uint8_t* data) {
  int64_t key = 0;
  uint64_t timeStamp = 0;
  return readCurrent(data, key, timeStamp) ? timeStamp : 0;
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
  roomMade_.wait(lock, [this] { return queue_.size() < kMaxQueued || !running_.load() || dropping_.load(); });
  if (dropping_.load()) {
    // A stop has begun: reported, not queued.
    lock.unlock();
    reportUndelivered(messages, 0);
    messages.clear();
    return false;
  }
  if (!running_.load()) {
    // Only after an abort, while the stop is on its way: the listeners have heard error 72.
    if (droppedWhileStopped_ == 0)
      StreamingLog::info(logIdentity_, "MessageForwarderThread::onMessageReceived",
                         "Forwarder thread not running - delete and return");
    droppedWhileStopped_ += messages.size();
    messages.clear();
    return false;
  }
  queue_.push(messages);
  queueChanged_.notify_all();
  return true;
}

bool MessageForwarderThread::takeSpentMessages(std::vector<std::unique_ptr<MessageBase>>& spent) {
  const std::lock_guard<std::mutex> lock(spentMutex_);
  spent_.swap(spent);
  const bool elsewhere = spentElsewhere_;
  spentElsewhere_ = false;
  return elsewhere;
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
  callListeners([&](const std::vector<IKRNXStreamingListener*>& all) {
    for (IKRNXStreamingListener* listener : all) {
      if (!mayCall(listener)) continue;
      const std::string copy = text;
      listener->onError(StreamingError{StreamingErrors::kStreamingAborted, copy.c_str()});
    }
  });
}

void MessageForwarderThread::onDataDiscarded(uint64_t count, const StreamingChannelList& channels,
                                             uint64_t timeStamp, int32_t mainboardNumber, int32_t port) {
  if (count == 0) return;
  auto copy = std::make_shared<const StreamingChannelList>(channels);
  const std::lock_guard<std::mutex> lock(reportMutex_);
  // Every report is kept, also two with the same time stamp: each one counts bytes lost.
  reports_.emplace(timeStamp, Report{std::move(copy), count, mainboardNumber, port});
  reportsWaiting_.store(true, std::memory_order_release);
}

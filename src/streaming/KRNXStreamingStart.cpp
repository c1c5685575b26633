// Start and stop of the streaming: the data threads of the ports with activated channels, the
// forwarder, the callback threads, and the listener mode the data threads are told.

#include <exception>
#include <thread>

#include "client/base/ClientErrorTexts.h"
#include "common/ClientLogHandler.h"
#include "device/base/ChannelTypeCodes.h"
#include "streaming/DataStreamingThread.h"
#include "streaming/KRNXStreaming.h"
#include "streaming/StreamingErrors.h"

namespace {


uint32_t callingThreadId() { return static_cast<uint32_t>(ClientLogHandler::currentThreadId()); }

}  // namespace

bool KRNXStreaming::isStreaming() {
  const std::lock_guard<std::mutex> lock(streamingFlagMutex_);
  return streaming_;
}

bool KRNXStreaming::isCallbackThread() {
  // A kind query or a drop report comes on a host's thread too (one that adds a listener or
  // connects), under the forwarder's delivery lock: such a thread is inside a listener call.
  if (forwarder_ != nullptr && forwarder_->onDeliveringThread()) return true;
  const std::lock_guard<std::mutex> lock(callbackThreadMutex_);
  return callbackThreads_.count(callingThreadId()) != 0;
}

void KRNXStreaming::forgetCallbackThread(uint32_t id) {
  const std::lock_guard<std::mutex> lock(callbackThreadMutex_);
  callbackThreads_.erase(id);
}

std::vector<std::shared_ptr<DataStreamingThread>> KRNXStreaming::dataThreads() {
  std::vector<std::shared_ptr<DataStreamingThread>> threads;
  const std::lock_guard<std::mutex> lock(entriesMutex_);
  for (const LoggerEntry& logger : loggerEntries_)
    for (const PortEntry& port : logger.ports)
      if (port.dataThread) threads.push_back(port.dataThread);
  return threads;
}

int32_t KRNXStreaming::listenerMode() { return forwarder_->computeListenerMode(); }

void KRNXStreaming::tellListenerMode() {
  const int32_t mode = listenerMode();
  // The threads are held by this walk: a teardown meanwhile cannot delete one under it.
  for (const std::shared_ptr<DataStreamingThread>& thread : dataThreads())
    if (thread->getListenerMode() != mode) thread->setListenerMode(mode);
}

bool KRNXStreaming::startDataStreaming() {
  // Refused before the operation lock: its holder may be joining the thread that calls.
  if (isCallbackThread()) {
    log(LogLevel::Error, "KRNXStreaming::startDataStreaming", "Not able to start streaming from callback thread");
    return false;
  }
  const std::lock_guard<std::recursive_mutex> lock(operationMutex_);
  const std::lock_guard<std::mutex> threads(threadsMutex_);
  try {
    return start();
  } catch (const std::exception& e) {
    tearDown();
    setErrorText(StreamingErrors::kSocket, std::string("Start failed: ") + e.what());
    log(LogLevel::Error, "KRNXStreaming::startDataStreaming", std::string("Start failed: ") + e.what());
    return false;
  }
}

bool KRNXStreaming::start() {
  constexpr const char* kMethod = "KRNXStreaming::startDataStreaming";
  log(LogLevel::Info, kMethod, "Start data streaming");
  if (isStreaming()) return true;
  // The exit handler has stopped the object's threads: none starts again before the process ends.
  if (endedForExit(StreamingErrors::kNotConnected)) {
    log(LogLevel::Error, kMethod, "Failed to start data streaming - the process is ending");
    return false;
  }
  if (!connected_.load()) {
    setError(StreamingErrors::kNotConnected);
    log(LogLevel::Error, kMethod, "Failed to start data streaming - not connected");
    return false;
  }
  // A new run. The stop of an earlier run's abort may still wait for the operation lock (a stop
  // of the host's came first and cleared the flag): it must not end this run, and it is not
  // joined here, under the lock it waits for.
  run_.fetch_add(1);
  createDataThreads();

  std::map<int32_t, std::set<int32_t>> ports;
  bool anyThread = false;
  {
    const std::lock_guard<std::mutex> lock(entriesMutex_);
    for (const LoggerEntry& logger : loggerEntries_) {
      std::set<int32_t>& numbers = ports[logger.mainboardNumber];
      for (const PortEntry& port : logger.ports) {
        numbers.insert(port.port);
        anyThread = anyThread || port.dataThread != nullptr;
      }
    }
  }
  if (!anyThread) log(LogLevel::Warning, kMethod, "No streaming ports activated");

  std::string timeZone = client_ ? client_->readCurrentTimeZone() : std::string();
  if (timeZone.empty()) timeZone = "UTC0";
  forwarder_->setTimeZone(useLoggerTimeZone_.load(), timeZone);
  forwarder_->setStreamingPorts(ports);
  if (!forwarder_->startAndWait()) {
    log(LogLevel::Error, kMethod, "Failed to start data streaming thread(s)");
    tearDown();
    return false;
  }

  bool failed = false;
  std::vector<std::shared_ptr<DataStreamingThread>> started;
  {
    const std::lock_guard<std::mutex> callbackLock(callbackThreadMutex_);
    callbackThreads_[forwarder_->getThreadId()] = true;
  }
  // Per logger: its ports until one fails; the loggers after it are still looked at.
  std::vector<std::pair<std::string, std::vector<std::pair<int32_t, std::shared_ptr<DataStreamingThread>>>>> plan;
  {
    const std::lock_guard<std::mutex> lock(entriesMutex_);
    for (const LoggerEntry& logger : loggerEntries_) {
      auto& threads = plan.emplace_back(logger.ipAddress, decltype(plan)::value_type::second_type{}).second;
      for (const PortEntry& port : logger.ports)
        if (port.dataThread) threads.emplace_back(port.port, port.dataThread);
    }
  }
  for (const auto& [address, threads] : plan) {
    for (const auto& [port, thread] : threads) {
      if (!thread->isIdle() || (!thread->isInitialised() && !thread->init(address))) {
        const std::string text = ClientErrorTexts::getClientMessageText(
            thread->getErrorCode(), port == -1 ? ClientErrorTexts::clientText(StreamingErrors::kTextUnknownPort) : std::string());
        setErrorText(thread->getErrorCode(), text);
        log(LogLevel::Error, kMethod, text, true);
        failed = true;
        break;
      }
      started.push_back(thread);
    }
  }
  if (!failed) {
    for (const std::shared_ptr<DataStreamingThread>& thread : started) {
      if (!thread->isIdle()) continue;
      if (!thread->isInitialised()) {
        failed = true;
        break;
      }
      thread->startAndWait();
      {
        const std::lock_guard<std::mutex> callbackLock(callbackThreadMutex_);
        callbackThreads_[thread->getThreadId()] = true;
      }
      if (!thread->sendStart()) {
        setError(thread->getErrorCode());
        failed = true;
        break;
      }
    }
  }
  if (failed) {
    tearDown();
    log(LogLevel::Error, kMethod, "Failed to start data streaming thread(s)");
    return false;
  }
  const std::lock_guard<std::mutex> flagLock(streamingFlagMutex_);
  streaming_ = true;
  return true;
}

void KRNXStreaming::createDataThreads() {
  tearDown();
  const int32_t mode = listenerMode();
  StreamingFilterSet filters;
  {
    const std::lock_guard<std::mutex> lock(filterMutex_);
    filters = filterSet_;
  }
  const std::lock_guard<std::mutex> lock(entriesMutex_);
  for (LoggerEntry& logger : loggerEntries_) {
    for (PortEntry& port : logger.ports) {
      const StreamingChannel* first = nullptr;
      uint64_t bufferSize = kDefaultBufferSize;
      bool sized = false;
      for (const StreamingChannel& channel : port.channels) {
        if (!channel.isEnabled() || !filters.isChannelSelected(channel)) continue;
        if (first == nullptr) first = &channel;
        const int32_t type = channel.getChType();
        if (!sized && (type == CH_ETHERNET || type == CH_MII)) {
          bufferSize = static_cast<uint64_t>(ethernetBufferSize_.load());
          sized = true;
        } else if (!sized && (type == CH_MOST150_MDP || type == CH_MOST150_MEP)) {
          bufferSize = static_cast<uint64_t>(most150BufferSize_.load());
          sized = true;
        }
      }
      if (first == nullptr) continue;
      auto thread = std::make_shared<DataStreamingThread>(logger, port, filters, mode, *forwarder_, bufferSize,
                                                          addTimeBase_);
      if (clusterMode_) {
        auto offset = clusterClockOffsets_.find(logger.mainboardNumber);
        if (offset == clusterClockOffsets_.end())
          offset = clusterClockOffsets_
                       .emplace(logger.mainboardNumber, client_ ? client_->getQLXOffsetForMbnr(logger.mainboardNumber) : 0)
                       .first;
        thread->setClockOffset(offset->second);
      }
      port.dataThread = std::move(thread);
    }
  }
}

void KRNXStreaming::tearDown() {
  std::vector<std::shared_ptr<DataStreamingThread>> threads;
  {
    const std::lock_guard<std::mutex> lock(entriesMutex_);
    for (LoggerEntry& logger : loggerEntries_)
      for (PortEntry& port : logger.ports)
        if (port.dataThread) threads.push_back(std::move(port.dataThread));
  }
  // Nothing more reaches the listeners from here on: what the ports still hold or have handed
  // over is dropped and reported, so that a slow listener does not hold the stop up.
  forwarder_->beginStop();
  // Every port sends STOP and drains at once; then each is joined, without the entries lock: a
  // listener walking the threads meanwhile holds its own references.
  for (const std::shared_ptr<DataStreamingThread>& thread : threads) thread->askToStop();
  for (const std::shared_ptr<DataStreamingThread>& thread : threads) {
    const uint32_t id = thread->getThreadId();
    thread->finish();
    if (id != 0) forgetCallbackThread(id);
  }
  threads.clear();
  closeForwarderThread();
  clusterClockOffsets_.clear();
}

void KRNXStreaming::closeForwarderThread() {
  const uint32_t id = forwarder_->getThreadId();
  if (forwarder_->isStarted()) {
    log(LogLevel::Info, "KRNXStreaming::closeForwarderThread", "Close forwarder thread");
    forwarder_->stopAndJoin();
  }
  if (id != 0) forgetCallbackThread(id);
}

bool KRNXStreaming::stopDataStreaming() {
  // A stop from a callback thread is refused before the operation lock: a start or stop that
  // holds it may be joining the very thread that calls.
  if (isCallbackThread()) {
    if (isStreaming()) {
      log(LogLevel::Info, "KRNXStreaming::stopDataStreaming", "Stop data streaming");
      log(LogLevel::Error, "KRNXStreaming::stopDataStreaming", "Not able to stop streaming from callback thread");
      return false;
    }
    return true;
  }
  const std::lock_guard<std::recursive_mutex> lock(operationMutex_);
  return stop();
}

bool KRNXStreaming::stop() {
  constexpr const char* kMethod = "KRNXStreaming::stopDataStreaming";
  if (!isStreaming()) {
    // A start that failed may have left threads behind; nothing streams.
    return true;
  }
  log(LogLevel::Info, kMethod, "Stop data streaming");
  if (isCallbackThread()) {
    log(LogLevel::Error, kMethod, "Not able to stop streaming from callback thread");
    return false;
  }
  const std::lock_guard<std::mutex> threads(threadsMutex_);
  // The exit handler may have stopped it meanwhile.
  if (!isStreaming()) return true;
  tearDown();
  const std::lock_guard<std::mutex> flagLock(streamingFlagMutex_);
  streaming_ = false;
  return true;
}

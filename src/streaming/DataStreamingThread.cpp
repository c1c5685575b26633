#include "streaming/DataStreamingThread.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "common/ClientLogHandler.h"
#include "communication/bus/TraceMessageBuffer.h"
#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/system/SimpleMessage.h"
#include "platform/Clock.h"
#include "streaming/OnlineStreamingConfigMessage.h"
#include "streaming/PayloadPrefetch.h"
#include "streaming/RawRecordMessage.h"
#include "streaming/RawRecordReader.h"
#include "streaming/StreamingChannelStarts.h"
#include "streaming/StreamingControlRecord.h"
#include "streaming/StreamingErrors.h"
#include "streaming/StreamingLog.h"
#include "streaming/StreamingSocket.h"
#include "streaming/StreamingThreadListener.h"
#include "streaming/TimeMessage.h"
#include "streaming/TraceMessageBufferWrapper.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 2s;
constexpr auto kTimeBaseWait = 3s;
// Draining after STOP: each wait for more bytes, and the whole drain (a logger that goes on
// sending must not hold the stop forever).
constexpr auto kDrainWait = 2ms;
constexpr auto kDrainLimit = 2s;
// How long finish waits for a stopping thread to send STOP and idle.
constexpr auto kStopWait = 5s;

bool startsWithSync(const std::vector<uint8_t>& raw) { return raw.size() >= 2 && raw[0] == 0x55 && raw[1] == 0xAA; }

bool mappedChannel(const ChannelMapping& mapping, int32_t bus, uint8_t channel, uint8_t& mapped) {
  ChannelMapping::Entry entry{};
  if (!mapping.findMapping(static_cast<busid_t>(bus), channel, entry)) return false;
  mapped = entry.target;
  return true;
}

// Writes the channel mapping into the kept record: the channel a host's tools see in the raw
// record is the mapped one. The message's own fields stay; the forwarder maps them again when
// it names the source channel.
void renameRecordChannel(MessageBase& message, const ChannelMapping& mapping) {
  if (message.getByteArray().empty()) return;
  std::vector<uint8_t>& raw = message.mutableByteArray();
  const size_t sync = startsWithSync(raw) ? 2 : 0;
  const uint16_t id = message.getMessageId();
  uint8_t mapped = 0;
  auto writeAt = [&](size_t offset) {
    if (raw.size() > offset) raw[offset] = mapped;
  };
  if (id == MSGID_BUSLOADEXT || id == MSGID_PHY_STATUS) {
    int32_t bus = 0;
    uint8_t channel = 0;
    if (const auto* load = dynamic_cast<const BusLoadExtMessage*>(&message)) {
      bus = load->getBus();
      channel = load->getChannel();
    } else if (const auto* phy = dynamic_cast<const PhyStatusMessage*>(&message)) {
      bus = phy->getBusType();
      channel = phy->getChannel();
    } else {
      return;
    }
    if (!mappedChannel(mapping, bus, channel, mapped)) return;
    writeAt((id == MSGID_BUSLOADEXT ? 16 : 15) + sync);
    return;
  }
  RawRecordReader::mapRecordChannel(raw, id, mapping);
}

}  // namespace

DataStreamingThread::DataStreamingThread(const LoggerEntry& logger, const PortEntry& port,
                                         const StreamingFilterSet& filters, int32_t listenerMode,
                                         StreamingThreadListener& forwarder, uint64_t bufferSize, bool addTimeBase)
    : address_(logger.ipAddress),
      port_(port.port),
      mainboardNumber_(logger.mainboardNumber),
      portChannels_(port.channels),
      filters_(filters),
      channelStarts_(logger.channelStarts),
      forwarder_(forwarder),
      addTimeBase_(addTimeBase),
      bufferSize_(bufferSize),
      name_(logger.ipAddress + ":" + std::to_string(port.port)),
      rawReader_(filters_, channelStarts_, channelMapping_) {
  listenerMode_.store(listenerMode);
  channelMapping_.assign(logger.channelMapping);
  // The mapping names channels as the logger numbers them; the records arrive moved into the
  // joint numbering.
  if (channelStarts_.hasOffsets()) channelMapping_.applyStartOffsets(channelStarts_);
}

DataStreamingThread::~DataStreamingThread() {
  finish();
  StreamingSocket::close(socket_);
}

void DataStreamingThread::setIdle(bool idle) {
  idle_.store(idle);
  const std::lock_guard<std::mutex> lock(stateMutex_);
  stateChanged_.notify_all();
}

void DataStreamingThread::requestStop() {
  stopRequest_.store(true);
  const std::lock_guard<std::mutex> lock(stateMutex_);
  stateChanged_.notify_all();
}

void DataStreamingThread::startAndWait() {
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    if (loopRuns_ || ended_) return;
  }
  running_.store(true);
  if (!isStarted() && start() != 0) {
    running_.store(false);
    return;
  }
  std::unique_lock<std::mutex> lock(stateMutex_);
  stateChanged_.wait(lock, [this] { return loopRuns_ || ended_; });
}

void DataStreamingThread::askToStop() {
  if (!idle_.load() && running_.load()) requestStop();
}

void DataStreamingThread::finish() {
  if (!idle_.load() && running_.load()) {
    requestStop();
    std::unique_lock<std::mutex> lock(stateMutex_);
    platform::waitFor(stateChanged_, lock, kStopWait, [this] { return idle_.load() || ended_; });
  }
  running_.store(false);
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    stateChanged_.notify_all();
  }
  join();
}

bool DataStreamingThread::connectStreamingSocket(const std::string& address) {
  if (port_ < 0 || port_ > 0xFFFF) {
    StreamingLog::error(name_, "DataStreamingThread::connectStreamingSocket",
                        "Connection to streaming socket failed " + address + ": no streaming port");
    setError(kErrorSocket);
    return false;
  }
  const int error = StreamingSocket::connect(socket_, address, static_cast<uint16_t>(port_), kConnectTimeout);
  if (error == 0) return true;
  StreamingLog::error(name_, "DataStreamingThread::connectStreamingSocket",
                      StreamingSocket::errorText("Connection to streaming socket failed", address, port_, error));
  setError(kErrorSocket);
  return false;
}

bool DataStreamingThread::init(const std::string& address) {
  streamableChannels_.clear();
  std::vector<StreamingChannelEntry> entries;
  for (StreamingChannel& channel : portChannels_) {
    const bool selected = filters_.isChannelSelected(channel);
    channel.setStreamable(selected);
    if (selected) streamableChannels_.push_back(channel);
    const int32_t bus = channel.getChannelType();
    const bool most = bus == BUSID_MOST25 || bus == BUSID_MOST150;
    entries.push_back({bus, most ? static_cast<uint8_t>(channel.getSubKind()) : channel.getLoggerIndex(), selected});
  }
  std::vector<uint8_t> setUp;
  OnlineStreamingConfigMessage(0, std::move(entries)).serialize(setUp, true, false);

  const MutexLocker lock(socketMutex_);
  StreamingSocket::close(socket_);
  initialised_.store(false);
  socket_ = StreamingSocket::open();
  if (socket_ < 0) {
    StreamingLog::error(name_, "DataStreamingThread::init",
                        StreamingSocket::errorText("Socket function failed", {}, -1, errno));
    setError(kErrorSocket);
    return false;
  }
  if (!connectStreamingSocket(address)) {
    StreamingSocket::close(socket_);
    return false;
  }
  if (setUp.empty() || !StreamingSocket::sendAll(socket_, setUp.data(), setUp.size())) {
    StreamingLog::error(name_, "DataStreamingThread::init",
                        StreamingSocket::errorText("Failed to send streaming settings", address_, port_, errno));
    setError(kErrorSocket);
    StreamingSocket::close(socket_);
    return false;
  }
  const uint64_t timeBase = waitForTimeBase();
  if (timeBase == 0) {
    setError(kErrorProtocol);
    StreamingLog::error(name_, "DataStreamingThread::init",
                        "Missing time base response from peer on port " + std::to_string(port_));
    return false;
  }
  timeBase_.store(timeBase);
  initialised_.store(true);
  setError(0);
  return true;
}

uint64_t DataStreamingThread::waitForTimeBase() {
  TraceMessageBuffer buffer(socket_, TraceMessageBuffer::kDefaultBufferSize, nullptr);
  buffer.setName(name_);
  leftover_.clear();
  droppedBeforeTimeBase_ = 0;
  const auto end = platform::clock().now() + kTimeBaseWait;
  while (platform::clock().now() < end) {
    const auto left = end - platform::clock().now();
    if (StreamingSocket::wait(socket_, POLLIN, left) != StreamingSocket::Wait::Ready) continue;
    const int received = buffer.read();
    // The logger closed the connection or it broke: no time base will come.
    if (received == 0 || (received == -2 && errno != EINTR && errno != EAGAIN)) return 0;
    if (received < 0) continue;
    for (std::span<const uint8_t> record = buffer.getNextRecord(); !record.empty(); record = buffer.getNextRecord()) {
      const uint16_t id = record.size() >= 4 ? readUInt16BE(record.data() + 2) : uint16_t{MSGID_INVALID};
      if (id != MSGID_TIME) {
        // Configuration records belong to the connection's first use; anything else is data
        // the logger sent too early, which is counted and reported.
        if (id != MSGID_TESTTOOLS && id != MSGID_SYSTEMMESSAGE) droppedBeforeTimeBase_ += record.size() + 2;
        continue;
      }
      uint64_t timeBase = 0;
      try {
        const std::unique_ptr<MessageBase> message = TimeMessage::create(record.data(), record.size());
        const auto* time = static_cast<const TimeMessage*>(message.get());
        if (!time->getValues().empty()) timeBase = time->getValues().front();
      } catch (const std::exception&) {
        // A time record without a value: no time base.
      }
      const std::span<const uint8_t> rest = buffer.unreadBytes();
      leftover_.assign(rest.begin(), rest.end());
      return timeBase;
    }
  }
  return 0;
}

bool DataStreamingThread::sendMessage(const MessageBase& message) {
  std::vector<uint8_t> bytes;
  message.serialize(bytes, true, false);
  const MutexLocker lock(socketMutex_);
  if (!bytes.empty() && socket_ >= 0 && StreamingSocket::sendAll(socket_, bytes.data(), bytes.size())) return true;
  StreamingLog::error(name_, "DataStreamingThread::sendMessage",
                      StreamingSocket::errorText("Failed to send message", address_, port_, errno));
  setError(kErrorSocket);
  return false;
}

bool DataStreamingThread::sendStart() {
  setIdle(false);
  if (sendMessage(StreamingControlRecord(MSGID_START))) return true;
  setIdle(true);
  return false;
}

void DataStreamingThread::threadCode() {
  threadId_.store(static_cast<uint32_t>(ClientLogHandler::currentThreadId()));
  if (initialised_.load()) {
    threadCodeStreaming();
  } else {
    StreamingLog::error(name_, "DataStreamingThread::threadCode", "DataStreamingThread not initialised " + name_);
  }
  running_.store(false);
  threadId_.store(0);
  const std::lock_guard<std::mutex> lock(stateMutex_);
  ended_ = true;
  loopRuns_ = false;
  stateChanged_.notify_all();
}

void DataStreamingThread::threadCodeStreaming() {
  int32_t lastMode = listenerMode_.load();
  TraceMessageBufferWrapper buffer(socket_, bufferSize_, filters_, mainboardNumber_, channelStarts_);
  buffer.setName(name_);
  buffer.setRecycler(&recycler_);
  // Records keep their bytes for raw listeners; text listeners alone do not need them (a raw
  // listener added later switches the keeping on).
  buffer.setKeepRawBytes(lastMode != 1);
  // What came behind the time record is the start of the stream.
  if (!leftover_.empty()) buffer.append(leftover_.data(), leftover_.size());
  leftover_.clear();
  // Records the forwarder drops for this port are reported with its channels.
  forwarder_.onPortChannels(mainboardNumber_, port_, streamableChannels_);
  if (droppedBeforeTimeBase_ > 0) reportDiscarded(droppedBeforeTimeBase_, 0);
  TraceMessageBufferReadingThread reader(socketMutex_, bufferMutex_, socket_, buffer, *this, name_);
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    loopRuns_ = true;
    dataArrived_ = true;
    stateChanged_.notify_all();
  }
  reader.start();
  bool readerJoined = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(stateMutex_);
      stateChanged_.wait(lock, [&] {
        return !running_.load() || stopRequest_.load() || socketClosed_.load() || (!idle_.load() && dataArrived_);
      });
      if (!running_.load()) break;
      if (!stopRequest_.load() && !socketClosed_.load()) dataArrived_ = false;
    }
    if (stopRequest_.load()) {
      handleStop(buffer, reader);
      readerJoined = true;
      continue;
    }
    if (socketClosed_.load()) {
      // What came before the end of the connection is delivered first; what is left (a record
      // the close cut) is reported.
      if (!idle_.load()) forwardBuffered(buffer);
      reportLeftOver(buffer);
      StreamingLog::error(name_, "DataStreamingThread::threadCodeStreaming",
                          "Socket was closed by peer, port: " + std::to_string(port_));
      forwarder_.onThreadError(1, port_);
      break;
    }
    forwardBuffered(buffer);
    const int32_t mode = listenerMode_.load();
    if (mode != lastMode) {
      lastMode = mode;
      const MutexLocker lock(bufferMutex_);
      buffer.setKeepRawBytes(mode != 1);
    }
  }
  if (!readerJoined) {
    reader.stop();
    reader.join();
  }
  // A drop the loop's end left behind (a finish that did not wait for the stop).
  reportDropped();
  logDropped(0, true);
  const MutexLocker lock(socketMutex_);
  StreamingSocket::close(socket_);
}

void DataStreamingThread::forwardBuffered(TraceMessageBufferWrapper& buffer) {
  batch_.clear();
  batch_.reserve(kBatch);
  // Raw listeners alone need no decoded message; a text listener that comes meanwhile gets the
  // records of this pass decoded by the forwarder.
  const bool rawOnly = listenerMode_.load() == 2;
  // Records go to the forwarder a batch at a time: one hand-over for everything that was
  // buffered, at most kBatch records each. The hand-over goes without the buffer mutex: a full
  // queue makes this thread wait, and the reading thread must go on receiving (and drop what
  // the buffer cannot hold) meanwhile.
  for (bool more = true; more;) {
    if (stopRequest_.load() || !running_.load()) break;
    // The messages the forwarder is done with come back here, so that the records are decoded
    // into them on this thread's heap.
    if (nextSpare_ == spare_.size()) {
      spare_.clear();
      nextSpare_ = 0;
      spareElsewhere_ = forwarder_.takeSpentMessages(spare_);
    }
    more = takeRun(buffer, rawOnly);
    if (batch_.size() >= kBatch) handOver();
    reportDropped();
  }
  handOver();
  // Drops made while the last batch waited for room.
  reportDropped();
}

bool DataStreamingThread::takeRun(TraceMessageBufferWrapper& buffer, bool rawOnly) {
  return rawOnly ? takeRunOf<true>(buffer) : takeRunOf<false>(buffer);
}

template <bool kRawOnly>
bool DataStreamingThread::takeRunOf(TraceMessageBufferWrapper& buffer) {
  const uint64_t arrival = streamingSteadyMilliseconds();
  // While raw listeners alone listen, the records the raw record reader reads go on undecoded.
  bool stamp = false;
  uint64_t stampOffset = 0;
  if constexpr (kRawOnly) {
    const int64_t clockOffset = clockOffset_.load();
    stamp = addTimeBase_ || clockOffset != 0;
    stampOffset = static_cast<uint64_t>(clockOffset + (addTimeBase_ ? static_cast<int64_t>(timeBase_.load()) : 0));
  }
  const MutexLocker lock(bufferMutex_);
  for (size_t taken = 0; taken < kRun && batch_.size() < kBatch; ++taken) {
    // Nothing after a drop is taken before the drop is reported (behind what was taken before).
    if (droppedUnreported_.load(std::memory_order_relaxed) != 0) return true;
    if (nextSpare_ < spare_.size()) {
      // Messages this thread delivered itself a batch ago are still in its caches.
      if (spareElsewhere_) prefetchSpare();
      reuseSpent(buffer, spare_[nextSpare_++]);
    }
    const uint64_t before = buffer.size();
    Taken next;
    if constexpr (kRawOnly) {
      next = takeNext(buffer, stamp, stampOffset);
    } else {
      next.message = buffer.getNextMessage();
    }
    const uint64_t after = buffer.size();
    // Bytes the buffer skipped as damaged (the rest of a record cut by a drop, garbage) or took
    // out without a message (a broken container) are lost as well: reported where they were,
    // before the record that follows them.
    reportSkipped(buffer);
    if (next.read) {
      lastTakenTimeStamp_ = next.timeStamp;
      if (next.passes) batch_.push_back(ForwardedMessage{port_, std::move(next.message), mainboardNumber_, arrival});
      continue;
    }
    std::unique_ptr<MessageBase>& message = next.message;
    if (!message) {
      // A container without a message of an activated channel consumed a record: read on.
      if (after != before) continue;
      return false;
    }
    // A drop of the buffer comes after every record taken out of it so far: its report takes
    // its place behind this one (in the time the listeners see).
    lastTakenTimeStamp_ = stampedTime(message->getTimeStamp());
    if (prepare(*message)) batch_.push_back(ForwardedMessage{port_, std::move(message), mainboardNumber_, arrival});
  }
  return true;
}

void DataStreamingThread::reportSkipped(TraceMessageBufferWrapper& buffer) {
  const uint64_t skipped = buffer.getLostByteCount();
  if (skipped == skippedReported_) return;
  forwarder_.onDataDiscarded(skipped - skippedReported_, streamableChannels_, lastTakenTimeStamp_, mainboardNumber_,
                             port_);
  skippedReported_ = skipped;
}

void DataStreamingThread::reportDropped() {
  if (droppedUnreported_.load(std::memory_order_relaxed) == 0) return;
  // The records taken out before the drop go first, so that the report comes behind them.
  handOver();
  uint64_t dropped = 0;
  uint64_t last = 0;
  {
    const MutexLocker lock(bufferMutex_);
    // More drops made meanwhile follow the first with no record between them: one report.
    dropped = droppedUnreported_.exchange(0);
    last = lastTakenTimeStamp_;
  }
  if (dropped == 0) return;
  forwarder_.onDataDiscarded(dropped, streamableChannels_, last, mainboardNumber_, port_);
  logDropped(dropped, false);
}

void DataStreamingThread::logDropped(uint64_t count, bool flush) {
  // A listener that does not keep up makes the buffer drop again and again: one line, then the
  // sum at most once a second.
  droppedUnlogged_ += count;
  if (count > 0) ++dropsUnlogged_;
  if (droppedUnlogged_ == 0) return;
  const uint64_t now = streamingSteadyMilliseconds();
  if (!flush && dropLogged_ && now - dropLoggedAtMs_ < 1000) return;
  std::string text = "Discarded " + std::to_string(droppedUnlogged_) + " from port " + std::to_string(port_) +
                     " to avoid buffer overrun";
  if (dropsUnlogged_ > 1) text += " (" + std::to_string(dropsUnlogged_) + " times)";
  StreamingLog::warning(name_, "DataStreamingThread::onBytesDiscarded", text);
  droppedUnlogged_ = 0;
  dropsUnlogged_ = 0;
  dropLoggedAtMs_ = now;
  // After a stop the next drop is told at once again.
  dropLogged_ = !flush;
}

DataStreamingThread::Taken DataStreamingThread::takeNext(TraceMessageBufferWrapper& buffer, bool stamp,
                                                         uint64_t stampOffset) {
  Taken next;
  if (buffer.hasQueuedMessages()) {
    next.message = buffer.getNextMessage();
    return next;
  }
  // The reading thread wrote the buffer on its processor: the lines a few records ahead are
  // asked for while this one is read.
  constexpr size_t kBytesAhead = 512;
  const std::span<const uint8_t> unread = buffer.unreadBytes();
  if (unread.size() > kBytesAhead) __builtin_prefetch(unread.data() + kBytesAhead);
  const std::span<const uint8_t> record = buffer.getNextRecord();
  if (record.empty()) return next;
  if (!rawNext_) {
    if (rawSpare_.empty()) {
      rawNext_ = std::make_unique<RawRecordMessage>();
    } else {
      rawNext_ = std::move(rawSpare_.back());
      rawSpare_.pop_back();
    }
  }
  uint64_t recordTime = 0;
  switch (rawReader_.read(record, stamp, stampOffset, *rawNext_, recordTime)) {
    case RawRecordReader::Result::Passed:
      next.message = std::move(rawNext_);
      next.passes = true;
      break;
    case RawRecordReader::Result::Refused: break;
    case RawRecordReader::Result::Left:
      next.message = buffer.decodeRecord(record);
      return next;
  }
  next.read = true;
  next.timeStamp = recordTime + (stamp ? stampOffset : 0);
  return next;
}

void DataStreamingThread::reuseSpent(TraceMessageBufferWrapper& buffer, std::unique_ptr<MessageBase>& spent) {
  if (isRawRecord(*spent)) {
    // Its bytes keep their room for the next record copied into it.
    if (rawSpare_.size() < kRawKept) rawSpare_.emplace_back(static_cast<RawRecordMessage*>(spent.release()));
    spent.reset();
    return;
  }
  if (!spent->getByteArray().empty()) buffer.reuseBytes(std::move(spent->mutableByteArray()));
  recycler_.recycle(std::move(spent));
}

void DataStreamingThread::prefetchSpare() const {
  // The spent messages were last touched on the forwarder's processor, and the next records are
  // written into them (the message, its kept bytes' vector and its payload, the bytes): their
  // lines are asked for, to be written, a few messages ahead, each once the line that leads to
  // it has had time to come.
  constexpr size_t kMessageAhead = 8;
  constexpr size_t kVectorAhead = 4;
  constexpr size_t kBytesAhead = 2;
  const size_t n = spare_.size();
  const size_t next = nextSpare_;
  if (next + kMessageAhead < n) __builtin_prefetch(spare_[next + kMessageAhead].get(), 1);
  if (next + kVectorAhead < n) {
    const MessageBase& spent = *spare_[next + kVectorAhead];
    __builtin_prefetch(&spent.getByteArray(), 1);
    prefetchPayload<1>(spent);
  }
  if (next + kBytesAhead < n) __builtin_prefetch(spare_[next + kBytesAhead]->getByteArray().data(), 1);
}

void DataStreamingThread::handOver() {
  if (batch_.empty()) return;
  // Delivered here when the forwarder lets it, without the forwarder-call mutex: the listeners
  // run meanwhile, and the reading thread must still be able to report a drop.
  if (forwarder_.deliverOnCaller(batch_)) {
    batch_.clear();
    return;
  }
  forwarder_.onMessagesReceived(batch_);
  batch_.clear();
}

bool DataStreamingThread::prepare(MessageBase& message) {
  // Most loggers have no channel starts: their records make no call here.
  if (channelStarts_.hasOffsets()) StreamingChannelStarts::apply(message, channelStarts_);
  if (!filters_.passes(message)) return false;
  if (addTimeBase_ || clockOffset_.load() != 0) {
    const uint64_t stamped = stampedTime(message.getTimeStamp());
    message.setTimeStamp(stamped);
    if (!message.getByteArray().empty()) {
      std::vector<uint8_t>& raw = message.mutableByteArray();
      if (raw.size() >= 16) writeUInt64BE(raw.data() + (startsWithSync(raw) ? 8 : 6), stamped);
    }
  }
  if (!channelMapping_.getMappings().empty()) renameRecordChannel(message, channelMapping_);
  return true;
}

uint64_t DataStreamingThread::stampedTime(uint64_t timeStamp) const {
  int64_t offset = clockOffset_.load();
  if (addTimeBase_) offset += static_cast<int64_t>(timeBase_.load());
  return timeStamp + static_cast<uint64_t>(offset);
}

void DataStreamingThread::handleStop(TraceMessageBufferWrapper& buffer, TraceMessageBufferReadingThread& reader) {
  // The reading thread goes first: from here on this thread alone reads the socket.
  reader.stop();
  reader.join();
  sendMessage(StreamingControlRecord(MSGID_STOP));
  uint64_t dropped = 0;
  uint64_t last = 0;
  {
    const MutexLocker lock(bufferMutex_);
    dropped = droppedUnreported_.exchange(0) + buffer.pendingBytes();
    buffer.reset();
    last = lastTakenTimeStamp_;
  }
  {
    const MutexLocker lock(socketMutex_);
    const auto end = platform::clock().now() + kDrainLimit;
    uint8_t scratch[65536];
    while (socket_ >= 0 && platform::clock().now() < end &&
           StreamingSocket::wait(socket_, POLLIN, kDrainWait) == StreamingSocket::Wait::Ready) {
      StreamingLog::info(name_, "DataStreamingThread::threadCodeStreaming", "Clear stream buffer after stop request",
                         StreamingLog::Copies::OwnOnly);
      const ssize_t received = ::recv(socket_, scratch, sizeof scratch, 0);
      if (received < 0 && errno == EINTR) continue;
      if (received <= 0) break;
      dropped += static_cast<uint64_t>(received);
    }
  }
  if (dropped > 0) reportDiscarded(dropped, last);
  logDropped(0, true);
  // An idle port keeps no spent messages.
  spare_.clear();
  nextSpare_ = 0;
  rawSpare_.clear();
  rawNext_.reset();
  stopRequest_.store(false);
  setIdle(true);
}

void DataStreamingThread::reportLeftOver(TraceMessageBufferWrapper& buffer) {
  uint64_t left = 0;
  uint64_t last = 0;
  {
    const MutexLocker lock(bufferMutex_);
    reportSkipped(buffer);
    left = droppedUnreported_.exchange(0) + buffer.pendingBytes();
    buffer.reset();
    last = lastTakenTimeStamp_;
  }
  if (left > 0) reportDiscarded(left, last);
}

void DataStreamingThread::reportDiscarded(uint64_t count, uint64_t timeStamp) {
  forwarder_.onDataDiscarded(count, streamableChannels_, timeStamp, mainboardNumber_, port_);
}

void DataStreamingThread::onSocketClosed() {
  socketClosed_.store(true);
  const std::lock_guard<std::mutex> lock(stateMutex_);
  stateChanged_.notify_all();
}

void DataStreamingThread::onBytesDiscarded(uint64_t count, TraceMessageBufferWrapper& /*buffer*/) {
  // Called holding the buffer mutex, while this thread may be waiting for room in the
  // forwarder's queue: only counted here, reported by this thread behind the records it took
  // out before (see reportDropped). The reading thread goes straight on receiving.
  droppedUnreported_.fetch_add(count, std::memory_order_relaxed);
}

void DataStreamingThread::onBytesReceived() {
  const std::lock_guard<std::mutex> lock(stateMutex_);
  dataArrived_ = true;
  stateChanged_.notify_all();
}

// The control connections to the loggers' first streaming ports, the streaming configuration
// they send (which channel streams on which port), and the channel operations on it.

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "client/base/ClientErrorTexts.h"
#include "communication/bus/TraceMessageBuffer.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "messages/system/TesttoolsConfigMessage.h"
#include "streaming/KRNXStreaming.h"
#include "streaming/StreamingErrors.h"
#include "streaming/StreamingSocket.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kControlConnectTimeout = 2s;
constexpr auto kConfigurationWait = 10s;
constexpr uint64_t kConfigurationBlock = 4096;
// Far more channels than any logger has.
constexpr size_t kMaxConfigurationRecords = 65536;

// Runs the body once per index on threads of their own and waits for all of them.
template <typename Body>
void forEachConcurrently(size_t count, Body&& body) {
  std::vector<std::thread> tasks;
  tasks.reserve(count);
  for (size_t i = 0; i < count; ++i) tasks.emplace_back([&body, i] { body(i); });
  for (std::thread& task : tasks) task.join();
}

bool isMost(int32_t bus) { return bus == BUSID_MOST25 || bus == BUSID_MOST150; }

// The test-tool channel a configuration record describes: the logger's own channel of that bus
// and number (MOST channels by their kind) with the record's tool settings.
TesttoolsChannel testtoolsChannelOf(const TesttoolsConfigMessage& record, int32_t mainboardNumber,
                                    const ChannelList& loggerChannels) {
  const int32_t bus = record.getInterface();
  const bool most = isMost(bus);
  const uint8_t number = most ? 0 : record.getChannelNumber();
  const int32_t kind = most ? record.getMostKind() : 0;
  Channel channel(BUSID_UNKNOWN, number, kind, record.getName());
  for (const Channel& candidate : loggerChannels) {
    if (static_cast<int32_t>(candidate.getMainboardNumber()) == mainboardNumber && candidate.getChannelType() == bus &&
        candidate.getIndex() == number && (!most || candidate.getSubKind() == kind)) {
      channel = candidate;
      break;
    }
  }
  int32_t protocol = 0;
  int32_t debugLevel = 0;
  int32_t port = 0;
  std::string deviceIp, hostIp, pseudoName;
  int32_t pseudoContainer = 0;
  uint16_t baseCanId = 0;
  if (const auto* ethernet = dynamic_cast<const TesttoolsEthernetConfigMessage*>(&record)) {
    protocol = ethernet->getProtocol();
    debugLevel = ethernet->getDebugLevel();
    port = ethernet->getDevicePort();
    deviceIp = ethernet->getDeviceIp();
    hostIp = ethernet->getHostIp();
  } else if (const auto* serial = dynamic_cast<const TesttoolsSerialConfigMessage*>(&record)) {
    protocol = serial->getProtocol();
  } else if (const auto* pseudo = dynamic_cast<const TesttoolsPseudoCANConfigMessage*>(&record)) {
    pseudoContainer = static_cast<int32_t>(pseudo->getPseudoContainerId());
    pseudoName = pseudo->getPseudoChannelName();
    baseCanId = static_cast<uint16_t>(pseudo->getPseudoCanId());
  }
  return TesttoolsChannel(channel, static_cast<int32_t>(record.getContainerId()), pseudoContainer, pseudoName,
                          baseCanId, 0, hostIp, deviceIp, port, protocol, debugLevel);
}

}  // namespace

void KRNXStreaming::buildLoggerEntries(int32_t count, const OnlineLoggerInfo* loggers) {
  std::vector<LoggerEntry> entries;
  for (int32_t i = 0; i < count; ++i) {
    LoggerEntry entry;
    entry.ipAddress = loggers[i].ipAddress != nullptr ? loggers[i].ipAddress : "";
    entry.mainboardNumber =
        loggers[i].mainboardNumber != nullptr ? static_cast<int32_t>(std::strtol(loggers[i].mainboardNumber, nullptr, 10)) : 0;
    client_->getQLXForwadedPortsForOnlineMonitor(entry.forwardedPorts, entry.mainboardNumber);
    entries.push_back(std::move(entry));
  }
  const std::lock_guard<std::mutex> lock(entriesMutex_);
  loggerEntries_ = std::move(entries);
}

KRNXStreaming::ControlConnection KRNXStreaming::connectCtrlSocket(const LoggerEntry& entry) {
  constexpr const char* kMethod = "KRNXStreaming::connectCtrlSocket";
  const uint16_t port = entry.forwardedPorts[0];
  ControlConnection connection;
  connection.socket = StreamingSocket::open();
  if (connection.socket < 0) {
    log(LogLevel::Error, kMethod, StreamingSocket::errorText("Socket creation failed on", entry.ipAddress, port, errno));
    setError(StreamingErrors::kSocket);
    return connection;
  }
  const int started = StreamingSocket::startConnect(connection.socket, entry.ipAddress, port);
  if (started != 0 && started != ECONNREFUSED) {
    log(LogLevel::Error, kMethod, StreamingSocket::errorText("Connect failed on", entry.ipAddress, port, started));
    setError(StreamingErrors::kSocket);
    StreamingSocket::close(connection.socket);
    return connection;
  }
  short revents = 0;
  const StreamingSocket::Wait wait =
      started == ECONNREFUSED ? StreamingSocket::Wait::TimedOut
                              : StreamingSocket::wait(connection.socket, POLLOUT | POLLIN, kControlConnectTimeout, &revents);
  if (wait == StreamingSocket::Wait::Failed) {
    log(LogLevel::Error, kMethod, StreamingSocket::errorText("Connect failed on", entry.ipAddress, port, errno));
    setError(StreamingErrors::kSocket);
    StreamingSocket::close(connection.socket);
    return connection;
  }
  int error = 0;
  socklen_t length = sizeof error;
  ::getsockopt(connection.socket, SOL_SOCKET, SO_ERROR, &error, &length);
  // Writable: connected, unless the logger closed the connection at once (readable with nothing
  // to read). A logger may well have sent its configuration already: readable with bytes is
  // a good connection. An error or no answer in time: the logger refused it.
  bool closedAtOnce = false;
  if (wait == StreamingSocket::Wait::Ready && (revents & POLLIN) != 0) {
    uint8_t first = 0;
    closedAtOnce = ::recv(connection.socket, &first, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  if (wait == StreamingSocket::Wait::Ready && error == 0 && (revents & POLLOUT) != 0 &&
      (revents & (POLLERR | POLLHUP)) == 0 && !closedAtOnce && StreamingSocket::setBlocking(connection.socket, true)) {
    connection.result = ControlConnection::Result::Connected;
    return connection;
  }
  log(LogLevel::Error, kMethod,
      "Connect streaming socket failed on " + entry.ipAddress + ":" + std::to_string(port) +
          " - Online-Streaming deactivated.");
  setError(StreamingErrors::kStreamingDisabled);
  StreamingSocket::close(connection.socket);
  connection.result = ControlConnection::Result::Refused;
  return connection;
}

bool KRNXStreaming::connectCtrlSockets() {
  std::vector<LoggerEntry> entries;
  {
    const std::lock_guard<std::mutex> lock(entriesMutex_);
    entries = loggerEntries_;
  }
  std::vector<ControlConnection> results(entries.size());
  forEachConcurrently(entries.size(), [&](size_t i) { results[i] = connectCtrlSocket(entries[i]); });

  bool failed = false;
  size_t refused = 0;
  std::vector<int32_t> dropped;
  {
    const std::lock_guard<std::mutex> lock(entriesMutex_);
    for (size_t i = 0; i < results.size() && i < loggerEntries_.size(); ++i) {
      loggerEntries_[i].controlSocket = results[i].socket;
      if (results[i].result == ControlConnection::Result::Refused) {
        ++refused;
        dropped.push_back(loggerEntries_[i].mainboardNumber);
        log(LogLevel::Error, "KRNXStreaming::connectCtrlSockets",
            "Connect streaming socket failed on " + loggerEntries_[i].ipAddress + ":" +
                std::to_string(loggerEntries_[i].forwardedPorts[0]) + " - Online-Streaming deactivated.",
            true);
        if (results.size() == 1) failed = true;
      } else if (results[i].result == ControlConnection::Result::Failed) {
        failed = true;
      }
    }
  }
  if (!results.empty() && refused == results.size()) {
    setError(StreamingErrors::kStreamingDisabled);
    log(LogLevel::Error, "KRNXStreaming::connectCtrlSockets",
        ClientErrorTexts::getClientMessageText(StreamingErrors::kStreamingDisabled, ""), true);
    closeControlSockets();
    return false;
  }
  for (const int32_t mainboard : dropped) {
    forwarder_->notifyLoggerDropped(mainboard);
    const std::lock_guard<std::mutex> lock(entriesMutex_);
    std::erase_if(loggerEntries_, [mainboard](const LoggerEntry& e) { return e.mainboardNumber == mainboard; });
  }
  if (failed) {
    closeControlSockets();
    return false;
  }
  return true;
}

void KRNXStreaming::closeControlSockets() {
  const std::lock_guard<std::mutex> lock(entriesMutex_);
  for (LoggerEntry& entry : loggerEntries_) {
    if (entry.controlSocket < 0) continue;
    ::shutdown(entry.controlSocket, SHUT_RDWR);
    StreamingSocket::close(entry.controlSocket);
  }
}

KRNXStreaming::LoggerChannelConfig KRNXStreaming::getLoggerChannelConfigFromLogger(size_t loggerIndex,
                                                                                 const ChannelList& loggerChannels) {
  constexpr const char* kMethod = "KRNXStreaming::getLoggerChannelConfigFromLogger";
  LoggerChannelConfig result;
  LoggerEntry entry;
  {
    const std::lock_guard<std::mutex> lock(entriesMutex_);
    if (loggerIndex >= loggerEntries_.size()) return result;
    entry = loggerEntries_[loggerIndex];
    entry.ports.clear();
  }
  const StreamingSocket::Wait wait = StreamingSocket::wait(entry.controlSocket, POLLIN, kConfigurationWait);
  if (wait == StreamingSocket::Wait::Failed) {
    const std::string text = StreamingSocket::errorText("Failed to receive logger config", entry.ipAddress,
                                                        entry.forwardedPorts[0], errno);
    log(LogLevel::Error, kMethod, text);
    setError(StreamingErrors::kSocket, text);
    return result;
  }
  if (wait == StreamingSocket::Wait::TimedOut) {
    // The host learns why the connect failed: the logger, its port and how long it was waited for.
    const std::string detail = "No streaming configuration from logger " + entry.ipAddress + " on port " +
                               std::to_string(entry.forwardedPorts[0]) + " within " +
                               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kConfigurationWait).count()) +
                               " s";
    log(LogLevel::Error, kMethod, "Failed to receive logger config: " + detail);
    setError(StreamingErrors::kConnectFailed, detail);
    return result;
  }
  result.success = true;
  TraceMessageBuffer buffer(entry.controlSocket, kConfigurationBlock, nullptr);
  buffer.setName(entry.ipAddress);
  bool ended = false;
  size_t records = 0;
  for (bool first = true; !ended; first = false) {
    // A configuration the logger stops sending before its end is taken as it came: after the
    // first bytes, each wait for more is bounded as the first one was.
    if (!first && StreamingSocket::wait(entry.controlSocket, POLLIN, kConfigurationWait) != StreamingSocket::Wait::Ready)
      break;
    if (buffer.read() <= 0) break;
    for (;;) {
      std::unique_ptr<MessageBase> message;
      try {
        message = buffer.getNextMessage();
      } catch (const std::exception&) {
        continue;
      }
      if (!message) break;
      // A logger that never ends its configuration does not hold the connect forever.
      if (++records > kMaxConfigurationRecords) {
        log(LogLevel::Error, kMethod,
            "Logger config of " + entry.ipAddress + " has more than " + std::to_string(kMaxConfigurationRecords) +
                " records: the rest is not read");
        ended = true;
        break;
      }
      if (message->getMessageId() == MSGID_SYSTEMMESSAGE) {
        const auto* system = dynamic_cast<const SystemMessage*>(message.get());
        if (system != nullptr && system->getSystemMessageType() == SYSMSG_SEPARATOR) {
          ended = true;
          break;
        }
        continue;
      }
      const auto* record = dynamic_cast<const TesttoolsConfigMessage*>(message.get());
      if (record == nullptr) continue;
      const TesttoolsChannel tool = testtoolsChannelOf(*record, entry.mainboardNumber, loggerChannels);
      const Channel& known = tool.channelValue();
      const int32_t bus = known.getChannelType();
      if (!record->isActive() || bus == BUSID_UNKNOWN || (isMost(bus) && known.getSubKind() == MOSTKIND_STATUS))
        continue;
      if (static_cast<int32_t>(record->getContainerId()) >= 0) result.testtoolsChannels.push_back(tool);
      StreamingChannel channel(known);
      channel.setLoggerIndex(known.getIndex());
      channel.setLoggerOffset(known.getOffset());
      channel.setIndex(static_cast<uint8_t>(known.getIndex() + known.getOffset() - 1));
      channel.setOffset(1);
      channel.setMainboardNumber(static_cast<uint32_t>(entry.mainboardNumber), false);
      channel.setEnabled(true);
      result.channels.push_back(channel);

      const uint16_t streamingPort = record->getStreamingPort();
      int32_t port = -1;
      if (streamingPort >= kFirstStreamingPort && streamingPort < kFirstStreamingPort + kStreamingPortCount) {
        port = entry.forwardedPorts[streamingPort - kFirstStreamingPort];
      } else {
        log(LogLevel::Error, kMethod,
            "No matching forwarding port found for streaming port " + std::to_string(streamingPort));
      }
      auto portEntry =
          std::find_if(entry.ports.begin(), entry.ports.end(), [port](const PortEntry& p) { return p.port == port; });
      if (portEntry == entry.ports.end()) {
        entry.ports.push_back(PortEntry{port, {}, nullptr});
        portEntry = std::prev(entry.ports.end());
      }
      portEntry->channels.push_back(channel);
    }
  }
  const std::lock_guard<std::mutex> lock(entriesMutex_);
  if (loggerIndex < loggerEntries_.size()) {
    LoggerEntry& target = loggerEntries_[loggerIndex];
    target.ports = std::move(entry.ports);
    target.channelStarts = channelStartsByMainboard_.try_emplace(target.mainboardNumber).first->second;
    target.channelMapping.assign(channelMappingByMainboard_.try_emplace(target.mainboardNumber).first->second);
  }
  return result;
}

bool KRNXStreaming::readStreamingConfiguration() {
  const ChannelList loggerChannels = client_ ? client_->getLoggerChannels() : ChannelList();
  size_t count = 0;
  {
    const std::lock_guard<std::mutex> lock(entriesMutex_);
    count = loggerEntries_.size();
  }
  std::vector<LoggerChannelConfig> results(count);
  forEachConcurrently(count, [&](size_t i) { results[i] = getLoggerChannelConfigFromLogger(i, loggerChannels); });
  channelList_.clear();
  testtoolsChannelList_.clear();
  for (LoggerChannelConfig& result : results) {
    if (!result.success) return false;
    channelList_.insert(channelList_.end(), result.channels.begin(), result.channels.end());
    testtoolsChannelList_.insert(testtoolsChannelList_.end(), result.testtoolsChannels.begin(),
                                 result.testtoolsChannels.end());
  }
  std::stable_sort(channelList_.begin(), channelList_.end(), [](const StreamingChannel& a, const StreamingChannel& b) {
    if (a.getChannelType() != b.getChannelType()) return a.getChannelType() < b.getChannelType();
    if (a.getIndex() != b.getIndex()) return a.getIndex() < b.getIndex();
    if (a.getSubKind() != b.getSubKind()) return a.getSubKind() < b.getSubKind();
    if (a.getMainboardNumber() != b.getMainboardNumber()) return a.getMainboardNumber() < b.getMainboardNumber();
    return a.getOffset() < b.getOffset();
  });
  return true;
}

// ---- channel operations -------------------------------------------------------------------

const IChannelList* KRNXStreaming::getChannelList() {
  if (connected_.load()) return &channelList_;
  setError(StreamingErrors::kNotConnected);
  log(LogLevel::Error, "KRNXStreaming::getChannelList", ClientErrorTexts::getClientMessageText(StreamingErrors::kNotConnected, ""),
      true);
  return nullptr;
}

const ITesttoolsChannelList* KRNXStreaming::getTesttoolsChannelList() {
  if (connected_.load()) return &testtoolsChannelList_;
  setError(StreamingErrors::kNotConnected);
  log(LogLevel::Error, "KRNXStreaming::getTesttoolsChannelList",
      ClientErrorTexts::getClientMessageText(StreamingErrors::kNotConnected, ""), true);
  return nullptr;
}

const StreamingChannel* KRNXStreaming::findChannel(int32_t channelType, uint8_t channel, int32_t mainboardNumber) const {
  for (const StreamingChannel& candidate : channelList_) {
    if (candidate.getChType() == channelType && candidate.getIndex() == channel &&
        (mainboardNumber == -1 || static_cast<int32_t>(candidate.getMainboardNumber()) == mainboardNumber))
      return &candidate;
  }
  return nullptr;
}

bool KRNXStreaming::isChannelStreamable(int32_t channelType, uint8_t channel, int32_t mainboardNumber) {
  if (getChannelList() == nullptr) return false;
  const StreamingChannel* found = findChannel(channelType, channel, mainboardNumber);
  return found != nullptr && found->isEnabled();
}

bool KRNXStreaming::setChannelFilter(int32_t channelType, uint8_t channel, bool activate, int32_t mainboardNumber) {
  if (isStreaming()) return false;
  const StreamingChannel* found = connected_.load() ? findChannel(channelType, channel, mainboardNumber) : nullptr;
  if (found != nullptr && found->isEnabled()) {
    const std::lock_guard<std::mutex> lock(filterMutex_);
    if (filterSet_.isChannelSelected(*found) != activate)
      log(LogLevel::Info, "KRNXStreaming::setChannelFilter",
          std::string(activate ? "Activated" : "Deactivated") + " channel " + found->getDisplayName() + " for streaming");
    filterSet_.setChannelActivated(found->getUniqueKey(), activate);
    return true;
  }
  if (activate) {
    const Channel named(chTypeToChannelType(channelType), channel, chTypeToSubKind(channelType), "");
    log(LogLevel::Warning, "KRNXStreaming::setChannelFilter",
        "Failed to activate channel " + named.getDisplayName() + ". Channel is deactivated in logger configuration");
  }
  return false;
}

// Connecting the streaming object to one logger or a cluster, through a client object of the
// client library, and disconnecting it.

#include <sys/socket.h>

#include <cstdlib>
#include <exception>
#include <sstream>

#include "client/base/ClientErrorTexts.h"
#include "common/ChannelMapping.h"
#include "config/ConfigXMLParser.h"
#include "streaming/KRNXStreaming.h"
#include "streaming/StreamingErrors.h"
#include "streaming/StreamingSocket.h"

namespace {

constexpr uint16_t kLoggerBusPort = 20010;

// A decimal number as the configuration texts hold it; 0 when there is none.
int32_t decimalNumber(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

std::string inFolder(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return folder + (last == '/' || last == '\\' ? "" : "/") + name;
}

// The value of the key "System SW" in a versions text ("key=value;key=value").
std::string systemSoftware(const std::string& versions) {
  std::istringstream lines(versions);
  std::string line;
  while (std::getline(lines, line, ';')) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos && line.compare(0, equals, "System SW") == 0) return line.substr(equals + 1);
  }
  return {};
}

// Trace monitoring needs firmware 2.0 or newer: the first two components decide (a missing or
// non-numeric one reads as 0), and a version of one component counts as older unless it is
// above 2.
bool firmwareNewEnough(const std::string& version) {
  std::vector<int64_t> parts;
  std::istringstream text(version);
  std::string part;
  while (std::getline(text, part, '.')) parts.push_back(std::strtoll(part.c_str(), nullptr, 10));
  if (parts.empty()) return false;
  if (parts[0] != 2) return parts[0] > 2;
  return parts.size() >= 2 && parts[1] >= 0;
}

}  // namespace

bool KRNXStreaming::connectLogger(int32_t count, const OnlineLoggerInfo* loggers, bool keepAlive) {
  if (isCallbackThread()) {
    log(LogLevel::Error, "KRNXStreaming::connectLogger", "Not able to connect from callback thread");
    return false;
  }
  const std::lock_guard<std::recursive_mutex> lock(operationMutex_);
  try {
    return connectLoggers(count, loggers, keepAlive);
  } catch (const std::exception& e) {
    setErrorText(StreamingErrors::kSocket, std::string("Connecting failed: ") + e.what());
    log(LogLevel::Error, "KRNXStreaming::connectLogger", std::string("Connecting failed: ") + e.what());
    return false;
  }
}

bool KRNXStreaming::connectLogger(const char* addresses, bool keepAlive) {
  if (isCallbackThread()) {
    log(LogLevel::Error, "KRNXStreaming::connectLogger", "Not able to connect from callback thread");
    return false;
  }
  const std::lock_guard<std::recursive_mutex> lock(operationMutex_);
  try {
    return connectByAddresses(addresses != nullptr ? addresses : "", keepAlive);
  } catch (const std::exception& e) {
    setErrorText(StreamingErrors::kSocket, std::string("Connecting failed: ") + e.what());
    log(LogLevel::Error, "KRNXStreaming::connectLogger", std::string("Connecting failed: ") + e.what());
    return false;
  }
}

bool KRNXStreaming::connectLoggers(int32_t count, const OnlineLoggerInfo* loggers, bool keepAlive) {
  constexpr const char* kMethod = "KRNXStreaming::connectLogger";
  if (count <= 0 || loggers == nullptr) {
    log(LogLevel::Error, kMethod, "Failed to connect logger, empty IP");
    return false;
  }
  // Once the process is ending nothing is connected or read any more: what a connect would use
  // next (the client library, the configuration readers) may already be destroyed. The client
  // connection made so far is left to the process's end.
  if (endedForExit(StreamingErrors::kConnectFailed)) return false;
  {
    const auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
    const std::lock_guard<std::mutex> lock(nameMutex_);
    connectionName_ = count > 1 ? text(loggers[0].qlxName) : text(loggers[0].ipAddress);
  }
  if (client_) {
    disconnect();
    client_.reset();
  }
  client_ = access_->createClient();
  if (!client_) {
    setErrorText(StreamingErrors::kSocket, "No client of the client library could be made");
    log(LogLevel::Error, kMethod, "No client of the client library could be made", true);
    return false;
  }
  if (count == 1)
    client_->setDevice(loggers[0]);
  else
    client_->setQLXCluster(count, loggers);

  const auto takeClientError = [this] {
    const LoggerClient::Error error = client_->getLastError();
    setErrorText(error.code, error.text);
    log(LogLevel::Error, kMethod, error.text, true);
  };
  if (!client_->connectLoggerKA(keepAlive)) {
    takeClientError();
    return false;
  }
  clusterMode_ = count > 1;
  if (endedForExit(StreamingErrors::kConnectFailed)) return false;
  if (!client_->initOnlineForConfig()) {
    takeClientError();
    client_->disconnectLogger();
    return false;
  }
  if (endedForExit(StreamingErrors::kConnectFailed)) return false;

  const std::string firstAddress = loggers[0].ipAddress != nullptr ? loggers[0].ipAddress : "";
  const LoggerConnectionInfo device = access_->getDeviceInfoFromIp(firstAddress, loggers[0].tcpPort);
  loggerName_ = device.name;
  std::string softwareVersion = device.firmwareVersion;
  if (softwareVersion.empty()) softwareVersion = systemSoftware(client_->getVersions());

  readConfigurationFiles(count, loggers, device.mainboardNumber);
  forwarder_->setChannelMappings(channelMappingByMainboard_, channelStartsByMainboard_);

  if (!firmwareNewEnough(softwareVersion)) {
    client_->disconnectLogger();
    setError(StreamingErrors::kFirmwareTooOld);
    log(LogLevel::Error, kMethod, ClientErrorTexts::getClientMessageText(StreamingErrors::kFirmwareTooOld, ""), true);
    return false;
  }

  buildLoggerEntries(count, loggers);
  if (!connectCtrlSockets()) {
    client_->disconnectLogger();
    return false;
  }
  const bool connected = readStreamingConfiguration();
  connected_.store(connected);
  if (!connected) {
    // Nothing streams from a half-read configuration: the connections go with it.
    closeControlSockets();
    client_->disconnectLogger();
  }
  const std::string name = connectionName();
  if (connected)
    log(LogLevel::Info, kMethod, "Connected streaming to " + name);
  else
    log(LogLevel::Error, kMethod, "Failed to connect streaming to " + name);
  return connected;
}

void KRNXStreaming::readConfigurationFiles(int32_t count, const OnlineLoggerInfo* loggers,
                                           const std::string& mainboardNumber) {
  if (count > 1) {
    std::vector<std::string> numbers;
    for (int32_t i = 0; i < count; ++i) numbers.push_back(loggers[i].mainboardNumber ? loggers[i].mainboardNumber : "");
    const std::vector<std::string> folders = client_->getMemberConfigFolders(numbers);
    for (size_t i = 0; i < numbers.size(); ++i) {
      const std::string folder = i < folders.size() ? folders[i] : std::string();
      const int32_t number = decimalNumber(numbers[i]);
      // A file that cannot be read leaves the readers' defaults, which are kept all the same.
      ConfigXMLParser cluster;
      if (!cluster.readQLXConfiguration(inFolder(folder, "QLX.xml")))
        log(LogLevel::Warning, "KRNXStreaming::connectLogger",
            "Channel starts of member " + numbers[i] + " not read: " + cluster.getLastError(), true);
      channelStartsByMainboard_.emplace(number, cluster.getChannelStartOffsets());
      ConfigXMLParser mapping;
      mapping.readChannelMapping(inFolder(folder, "ChannelMapping.xml"));
      channelMappingByMainboard_.emplace(number, mapping.getChannelMapping());
    }
    return;
  }
  ConfigXMLParser mapping;
  mapping.readChannelMapping(inFolder(client_->getConfigPath(), "ChannelMapping.xml"));
  channelMappingByMainboard_.emplace(decimalNumber(mainboardNumber), mapping.getChannelMapping());
}

bool KRNXStreaming::connectByAddresses(const std::string& addresses, bool keepAlive) {
  const int32_t check = access_->checkConnectionString(addresses);
  if (check != 0) {
    setError(check);
    log(LogLevel::Error, "KRNXStreaming::connectLogger", ClientErrorTexts::getClientMessageText(check, ""), true);
    return false;
  }
  std::vector<LoggerConnectionInfo> devices;
  std::istringstream parts(addresses);
  std::string address;
  while (std::getline(parts, address, ';'))
    if (!address.empty()) devices.push_back(access_->getDeviceInfoFromIp(address, kLoggerBusPort));
  // The records point into the device records, which live until the connect has returned.
  std::vector<OnlineLoggerInfo> records;
  for (const LoggerConnectionInfo& device : devices) records.push_back(device.toOnlineLoggerInfo());
  return connectLoggers(static_cast<int32_t>(records.size()), records.data(), keepAlive);
}

void KRNXStreaming::disconnectLogger() {
  if (isCallbackThread()) {
    log(LogLevel::Error, "KRNXStreaming::disconnectLogger", "Not able to disconnect from callback thread");
    return;
  }
  const std::lock_guard<std::recursive_mutex> lock(operationMutex_);
  disconnect();
}

void KRNXStreaming::disconnect() {
  if (!connected_.load()) return;
  log(LogLevel::Info, "KRNXStreaming::disconnectLogger", "instance " + std::to_string(instanceNumber_), true);
  stop();
  if (client_) client_->disconnectLogger();
  closeControlSockets();
  const std::lock_guard<std::mutex> lock(entriesMutex_);
  loggerEntries_.clear();
  connected_.store(false);
}

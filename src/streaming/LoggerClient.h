#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KRNXClientLib/KRNXRecords.h"
#include "client/base/LoggerConnectionInfo.h"
#include "device/base/ChannelList.h"
#include "streaming/StreamingEntries.h"

// What the streaming object asks of the client library: a client object for the connection,
// and three services without one. The real ones go through the client library's exports
// (ClientLibraryAccess); tests put in their own.
class LoggerClient {
 public:
  struct Error {
    int32_t code = 0;
    std::string text;
  };

  virtual ~LoggerClient() = default;
  virtual void setDevice(const OnlineLoggerInfo& logger) = 0;
  virtual void setQLXCluster(int32_t count, const OnlineLoggerInfo* loggers) = 0;
  virtual bool connectLoggerKA(bool keepAlive) = 0;
  virtual bool initOnlineForConfig() = 0;
  virtual void disconnectLogger() = 0;
  virtual Error getLastError() = 0;
  // The connected logger's configuration folder.
  virtual std::string getConfigPath() = 0;
  // The first member's versions text ("key=value;key=value...").
  virtual std::string getVersions() = 0;
  // Each member's configuration folder, by mainboard number texts, in the order given; an
  // empty text for a member the client does not know.
  virtual std::vector<std::string> getMemberConfigFolders(const std::vector<std::string>& mainboardNumbers) = 0;
  // Every channel of the connected loggers, with their mainboard numbers and offsets.
  virtual ChannelList getLoggerChannels() = 0;
  virtual std::string readCurrentTimeZone() = 0;
  virtual int64_t getQLXOffsetForMbnr(int32_t mainboardNumber) = 0;
  // Overwrites the ports the cluster forwards for that member's streaming ports 11300 to 11310
  // (a port the cluster does not name keeps its value); false when it forwards none.
  virtual bool getQLXForwadedPortsForOnlineMonitor(std::array<uint16_t, kStreamingPortCount>& ports,
                                                   int32_t mainboardNumber) = 0;
};

class LoggerAccess {
 public:
  virtual ~LoggerAccess() = default;
  // A client named "OnlineStreaming" with an empty second name; null when none can be made.
  virtual std::unique_ptr<LoggerClient> createClient() = 0;
  // 0 when the addresses form one logger or one cluster, else the client's error code (82).
  virtual int32_t checkConnectionString(const std::string& addresses) = 0;
  // What discovery knows of the logger at the address (only the address when nobody answers).
  virtual LoggerConnectionInfo getDeviceInfoFromIp(const std::string& address, uint16_t tcpPort) = 0;
};

// The real client library, through its exports.
class ClientLibraryAccess : public LoggerAccess {
 public:
  std::unique_ptr<LoggerClient> createClient() override;
  int32_t checkConnectionString(const std::string& addresses) override;
  LoggerConnectionInfo getDeviceInfoFromIp(const std::string& address, uint16_t tcpPort) override;
};

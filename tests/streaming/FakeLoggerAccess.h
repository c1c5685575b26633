#pragma once

// A stand-in for the client library behind the streaming object: what its client objects
// answer is set by the test, and what they were asked is recorded. The streaming ports
// themselves are the simulated logger's.

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/base/ChannelList.h"
#include "streaming/LoggerClient.h"

namespace streamtest {

struct FakeClientScript {
  bool connects = true;
  bool initialises = true;
  LoggerClient::Error error{19, "the logger said no"};
  std::string versions = "mb SN=26;System SW=4.2.0.901";
  std::string configPath;
  std::vector<std::string> memberFolders;
  ChannelList channels;
  std::string timeZone;
  int64_t clockOffset = 0;
  // Forwarded ports per mainboard number (none: the logger's own).
  std::map<int32_t, std::array<uint16_t, kStreamingPortCount>> forwardedPorts;
  // Discovery's answer for an address.
  LoggerConnectionInfo device;
  int32_t connectionCheck = 0;

  // What the clients were asked.
  std::mutex mutex;
  std::vector<std::string> calls;
  int clientsMade = 0;
  int clientsAlive = 0;
  void call(const std::string& what) {
    const std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(what);
  }
};

class FakeClient : public LoggerClient {
 public:
  explicit FakeClient(std::shared_ptr<FakeClientScript> script) : script_(std::move(script)) {
    const std::lock_guard<std::mutex> lock(script_->mutex);
    ++script_->clientsAlive;
  }
  ~FakeClient() override {
    const std::lock_guard<std::mutex> lock(script_->mutex);
    --script_->clientsAlive;
  }
  void setDevice(const OnlineLoggerInfo& logger) override { script_->call(std::string("setDevice ") + logger.ipAddress); }
  void setQLXCluster(int32_t count, const OnlineLoggerInfo*) override {
    script_->call("setQLXCluster " + std::to_string(count));
  }
  bool connectLoggerKA(bool keepAlive) override {
    script_->call(std::string("connect ") + (keepAlive ? "keep" : "once"));
    return script_->connects;
  }
  bool initOnlineForConfig() override {
    script_->call("init");
    return script_->initialises;
  }
  void disconnectLogger() override { script_->call("disconnect"); }
  Error getLastError() override { return script_->error; }
  std::string getConfigPath() override { return script_->configPath; }
  std::string getVersions() override { return script_->versions; }
  std::vector<std::string> getMemberConfigFolders(const std::vector<std::string>&) override {
    return script_->memberFolders;
  }
  ChannelList getLoggerChannels() override { return script_->channels; }
  std::string readCurrentTimeZone() override { return script_->timeZone; }
  int64_t getQLXOffsetForMbnr(int32_t) override { return script_->clockOffset; }
  bool getQLXForwadedPortsForOnlineMonitor(std::array<uint16_t, kStreamingPortCount>& ports,
                                           int32_t mainboardNumber) override {
    const auto it = script_->forwardedPorts.find(mainboardNumber);
    if (it == script_->forwardedPorts.end()) return false;
    ports = it->second;
    return true;
  }

 private:
  std::shared_ptr<FakeClientScript> script_;
};

class FakeLoggerAccess : public LoggerAccess {
 public:
  explicit FakeLoggerAccess(std::shared_ptr<FakeClientScript> script) : script_(std::move(script)) {}
  std::unique_ptr<LoggerClient> createClient() override {
    {
      const std::lock_guard<std::mutex> lock(script_->mutex);
      ++script_->clientsMade;
    }
    return std::make_unique<FakeClient>(script_);
  }
  int32_t checkConnectionString(const std::string&) override { return script_->connectionCheck; }
  LoggerConnectionInfo getDeviceInfoFromIp(const std::string& address, uint16_t) override {
    LoggerConnectionInfo info = script_->device;
    info.ipAddress = address;
    return info;
  }

 private:
  std::shared_ptr<FakeClientScript> script_;
};

}  // namespace streamtest

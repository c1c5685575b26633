// Reading, installing and resetting the configuration of the client's logger or cluster; the
// work is LoggerConfiguration's.
#include "client/KRNXClient.h"
#include "clientops/LoggerConfiguration.h"
#include "device/DeviceInterface.h"
#include "device/QLXMemberList.h"

namespace ClientConfigurationHelpers {

class ConfigurationHost : public ILoggerConfigurationHost {
 public:
  // device: the loggers the operation works on (a snapshot where the client lock is not held).
  ConfigurationHost(ClientSession& session, std::shared_ptr<ClientSession::Device> device)
      : session_(session), device_(std::move(device)) {}
  void setLastError(int32_t code, const std::string& text) override { session_.setLastError(code, text); }
  void logError(const std::string& method, const std::string& text) override { session_.logError(method, text); }
  std::vector<QLXMember*> configurationMembers() override {
    std::vector<QLXMember*> members;
    if (device_ == nullptr || device_->members == nullptr) return members;
    for (const auto& member : *device_->members) members.push_back(member.get());
    return members;
  }
  bool checkConnection() override { return session_.checkConnection(); }
  bool saveDeviceConfiguration(const std::string& targetPath) override {
    if (device_ == nullptr || device_->device == nullptr) {
      session_.setLastError(ClientSession::kErrorInvalidCall, "No logger or offline data set given");
      return false;
    }
    if (device_->device->getConfig(targetPath)) return true;
    session_.takeLastErrorFromDevice(*device_->device);
    return false;
  }

 private:
  ClientSession& session_;
  std::shared_ptr<ClientSession::Device> device_;
};

}  // namespace ClientConfigurationHelpers

int32_t KRNXClient::getConfig(const char* targetPath) {
  // Not under the client lock: it works on a snapshot of the loggers.
  ClientConfigurationHelpers::ConfigurationHost host(session_, session_.device());
  return LoggerConfiguration(host).read(targetPath == nullptr ? std::string() : std::string(targetPath));
}

int32_t KRNXClient::reconfigLogger(int32_t count, const LoggerConfigurationPair* pairs, const char* displayText) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  ClientConfigurationHelpers::ConfigurationHost host(session_, session_.device());
  return LoggerConfiguration(host).reconfigure(count, pairs, displayText);
}

int32_t KRNXClient::setDefaultConfig() {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  ClientConfigurationHelpers::ConfigurationHost host(session_, session_.device());
  return LoggerConfiguration(host).setDefault();
}

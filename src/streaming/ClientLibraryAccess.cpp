/*
 * Adapts the client library's free functions to the LoggerClient interface, so that callers deal
 * in standard types instead of library pointers and int flags. createClient asks the library for
 * the two views and wraps them in one object, whose methods pass on whichever view the function
 * takes. Text, channels and ports that come back are copied into values of the caller's own. The
 * connection string check and the device lookup work without such an object.
 */
#include <cstring>

#include "KRNXClientLib/KRNXClientLib.h"
#include "device/base/ChannelTypeCodes.h"
#include "device/base/LoggerDetector.h"
#include "streaming/LoggerClient.h"

namespace {

// A client object of the client library, seen through both of its views; released with it.
class ClientLibraryClient : public LoggerClient {
 public:
  // Takes over the client: the destructor releases it, so the same views must not be wrapped
  // twice.
  explicit ClientLibraryClient(KRNXClientInterfaces views) : views_(views) {}
  ~ClientLibraryClient() override {
    // One release, through the client view, ends the use of both views.
    if (views_.client != nullptr) ::release(views_.client);
  }
  // A copy would hold the same pointers and release the client a second time.
  ClientLibraryClient(const ClientLibraryClient&) = delete;
  ClientLibraryClient& operator=(const ClientLibraryClient&) = delete;

  void setDevice(const OnlineLoggerInfo& logger) override { ::setDevice(views_.client, &logger); }
  void setQLXCluster(int32_t count, const OnlineLoggerInfo* loggers) override {
    ::setQLXCluster(views_.client, count, loggers);
  }
  bool connectLoggerKA(bool keepAlive) override { return ::connectLoggerKA(views_.functions, keepAlive ? 1 : 0) != 0; }
  bool initOnlineForConfig() override { return ::initOnlineForConfig(views_.functions) != 0; }
  void disconnectLogger() override { ::disconnectLogger(views_.client); }
  Error getLastError() override {
    const ErrorInfo error = ::getLastError(views_.client);
    return {error.code, error.text != nullptr ? error.text : ""};
  }
  std::string getConfigPath() override { return text(::getConfigPath(views_.client)); }
  std::string getVersions() override {
    // One record per member; the versions text of the first is the logger's.
    std::vector<MemberValueRecord> records(256);
    // The call takes no record count, so the array above has to have room for every record it
    // writes.
    if (::getVersions(views_.client, records.data()) == 0) return {};
    return text(records.front().value);
  }
  std::vector<std::string> getMemberConfigFolders(const std::vector<std::string>& mainboardNumbers) override {
    std::vector<MemberValueRecord> records(mainboardNumbers.size());
    // The records only borrow the characters of mainboardNumbers, which outlives the call. Values
    // start as null.
    for (size_t i = 0; i < records.size(); ++i) records[i] = {mainboardNumbers[i].c_str(), nullptr};
    ::getConfigPaths(views_.functions, records.data(), static_cast<uint32_t>(records.size()));
    std::vector<std::string> folders;
    // One folder per requested number, in the order asked; a value still null becomes an empty
    // string, so positions keep matching.
    for (const MemberValueRecord& record : records) folders.push_back(text(record.value));
    return folders;
  }
  ChannelList getLoggerChannels() override {
    ChannelList channels;
    const IChannelList* list = ::getLoggerChannels(views_.client);
    const uint64_t size = ::channelListGetSize(list);
    for (uint64_t i = 0; i < size; ++i) {
      const IChannel* channel = ::channelListGetChannel(list, static_cast<int>(i));
      // Skipped entries make the result shorter than the library's list, so a position in it is no
      // library index.
      if (channel == nullptr) continue;
      const int type = ::channelGetType(channel);
      // The library's single type code yields both the channel type and the sub kind.
      Channel copy(chTypeToChannelType(type), static_cast<uint8_t>(::channelGetIndex(channel)), chTypeToSubKind(type),
                   text(::channelGetName(channel)));
      copy.setMainboardNumber(static_cast<uint32_t>(::channelGetMainboardNumber(channel)), false);
      copy.setOffset(::channelGetOffset(channel));
      copy.setMappingActive(::channelGetMappingActive(channel));
      copy.setMappedChannelIndex(static_cast<uint8_t>(::channelGetMappedChannelIndex(channel)));
      channels.push_back(copy);
    }
    return channels;
  }
  std::string readCurrentTimeZone() override { return text(::readCurrentTimeZone(views_.functions)); }
  int64_t getQLXOffsetForMbnr(int32_t mainboardNumber) override {
    return ::getQLXOffsetForMbnr(views_.functions, mainboardNumber);
  }
  bool getQLXForwadedPortsForOnlineMonitor(std::array<uint16_t, kStreamingPortCount>& ports,
                                           int32_t mainboardNumber) override {
    // Zeroed first, so a port the library does not fill in reads as 0 and is passed over below.
    char record[KRNX_FORWARDED_PORTS_SIZE] = {};
    if (::getQLXForwadedPortsForOnlineMonitor(views_.functions, record, mainboardNumber) == 0) return false;
    // Each port takes two bytes: i = 3 reads bytes 6 and 7. The second condition keeps both inside
    // the record.
    for (size_t i = 0; i < ports.size() && 2 * i + 1 < sizeof record; ++i) {
      uint16_t port = 0;
      std::memcpy(&port, record + 2 * i, sizeof port);
      // The cluster names fewer ports than a logger has; the others stay where they are.
      if (port != 0) ports[i] = port;
    }
    return true;
  }

 private:
  // Constructing a std::string from null is undefined, so null becomes an empty string here.
  static std::string text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

  KRNXClientInterfaces views_;
};

}  // namespace

std::unique_ptr<LoggerClient> ClientLibraryAccess::createClient() {
  const KRNXClientInterfaces views = ::getKRNXClient3("OnlineStreaming", "");
  // Both views must exist, as the methods use them without a check.
  if (views.client == nullptr || views.functions == nullptr) return nullptr;
  return std::make_unique<ClientLibraryClient>(views);
}

int32_t ClientLibraryAccess::checkConnectionString(const std::string& addresses) {
  return ::checkConnectionString(addresses.c_str());
}

LoggerConnectionInfo ClientLibraryAccess::getDeviceInfoFromIp(const std::string& address, uint16_t tcpPort) {
  return LoggerDetector::getDeviceInfoFromIp(address, tcpPort);
}

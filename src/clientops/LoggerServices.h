#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KRNXClientLib/KRNXRecords.h"
#include "config/ConfigXMLParser.h"

class QLXMember;

// The result of the spy-group query, as the host receives it by value: hosts and the library
// share one definition, the public records header.
static_assert(sizeof(SpyGroupInfo) == 16, "the exported record's layout");

// What the per-logger services need of the client.
class ILoggerServicesHost {
 public:
  virtual ~ILoggerServicesHost() = default;
  // The client's members in list order.
  virtual std::vector<QLXMember*> serviceMembers() = 0;
  // True when every member is connected or reconnects now; otherwise error 2 is set.
  virtual bool checkConnection() = 0;
  // Moves the member's last error into the client's.
  virtual void takeMemberError(QLXMember& member) = 0;
  // The Ethernet spy groups of the device image, in configuration order; empty without one.
  virtual std::vector<ConfigXMLParser::EthernetSpyGroup> spyGroups() = 0;
};

// The small per-logger services of the second client interface: a script package compiled on
// the first logger, the WLAN certificate files of one logger, the ports the cluster master
// forwards for the online monitor, and the spy group of an Ethernet channel. The client holds
// its lock around every call but spyGroupOfChannel's; the texts handed out live in this object
// until the next call that writes them.
class LoggerServices {
 public:
  static constexpr const char* kNotConnected = "CTP_NOT_CONNECTED";
  static constexpr const char* kSendFailed = "CTP_SEND_FAIL";
  static constexpr const char* kCompileFailed = "CTP_COMPILE_FAIL";
  // The exported forwarded-ports record: the nine online-monitor ports the logger forwards
  // (16-bit, host order), the rest zero.
  static constexpr size_t kForwardedPortsRecordSize = 22;

  explicit LoggerServices(ILoggerServicesHost& host) : host_(host) {}

  // The compiler's output, or one of the three texts above (the last error then says why).
  const char* compileScriptPackage(const char* packagePath);
  // The local path of the package compiled last; empty when none was.
  std::string compiledScriptPackage();
  // False (buffer untouched) without a cluster master or without a record under the key.
  bool forwardedPortsForOnlineMonitor(uint8_t* buffer, uint32_t key);
  bool uploadCertificate(int32_t mainboardNumber, const char* localPath);
  bool deleteCertificate(int32_t mainboardNumber, const char* name);
  // One name a line; empty when the logger cannot be asked.
  const char* certificateList(int32_t mainboardNumber);
  SpyGroupInfo spyGroupOfChannel(int32_t channelType, uint8_t channelNumber, uint32_t mainboardNumber);

 private:
  // A single logger serves whatever number is asked; in a cluster the first member with it.
  QLXMember* certificateMember(int32_t mainboardNumber);

  ILoggerServicesHost& host_;
  std::string resultText_;
  std::string groupName_;
};

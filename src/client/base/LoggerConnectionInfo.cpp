#include "client/base/LoggerConnectionInfo.h"

#include <sstream>

#include "common/CommonFunc.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

std::string loggerConnectionInfoText(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

LoggerConnectionInfo::LoggerConnectionInfo(const OnlineLoggerInfo& info)
    : ipAddress(loggerConnectionInfoText(info.ipAddress)),
      name(loggerConnectionInfoText(info.name)),
      mainboardNumber(loggerConnectionInfoText(info.mainboardNumber)),
      serialNumber(loggerConnectionInfoText(info.serialNumber)),
      connectionState(info.connectionState),
      connectedWith(loggerConnectionInfoText(info.connectedWith)),
      status(info.status),
      isWlan(info.isWlan != 0),
      eth0Address(loggerConnectionInfoText(info.eth0Address)),
      eth1Address(loggerConnectionInfoText(info.eth1Address)),
      qlxMemberId(info.qlxMemberId),
      qlxNetworkId(info.qlxNetworkId),
      qlxName(loggerConnectionInfoText(info.qlxName)),
      deviceType(info.deviceType),
      firmwareVersion(loggerConnectionInfoText(info.firmwareVersion)),
      tcpPort(info.tcpPort),
      udpPort(info.udpPort),
      ftpPort(info.ftpPort),
      pingMissed(false),
      sfpAddress(loggerConnectionInfoText(info.sfpAddress)),
      sfpPort(info.sfpPort) {}

OnlineLoggerInfo LoggerConnectionInfo::toOnlineLoggerInfo() const {
  OnlineLoggerInfo out{};
  out.ipAddress = ipAddress.c_str();
  out.name = name.c_str();
  out.mainboardNumber = mainboardNumber.c_str();
  out.serialNumber = serialNumber.c_str();
  out.connectionState = connectionState;
  out.connectedWith = connectedWith.c_str();
  out.status = status;
  out.isWlan = isWlan ? 1 : 0;
  out.eth0Address = eth0Address.c_str();
  out.eth1Address = eth1Address.c_str();
  out.qlxMemberId = qlxMemberId;
  out.qlxNetworkId = qlxNetworkId;
  out.qlxName = qlxName.c_str();
  out.deviceType = deviceType;
  out.firmwareVersion = firmwareVersion.c_str();
  out.tcpPort = tcpPort;
  out.udpPort = udpPort;
  out.ftpPort = ftpPort;
  out.pingMissed = pingMissed ? 1 : 0;
  out.sfpAddress = sfpAddress.c_str();
  out.sfpPort = sfpPort;
  return out;
}

std::ostream& LoggerConnectionInfo::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os << std::dec << ipAddress;
  if (tcpPort != 0) os << "(TCP+" << tcpPort << ")";
  if (udpPort != 0) os << "(UDP+" << udpPort << ")";
  if (ftpPort != 0) os << "(FTP+" << ftpPort << ")";
  // The closing bracket without an opening one is the established form of this line.
  os << ", SFP-IP=" << sfpAddress << ":" << sfpPort << ", mbnr: " << mainboardNumber << ")";
  return os;
}

std::string LoggerConnectionInfo::toString() const {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  print(os);
  return os.str();
}

bool LoggerConnectionInfo::supportsSfp() const {
  return deviceType == 7 && CommonFunc::compareVersions(firmwareVersion, "4.1", 2) == 1;
}

std::ostream& operator<<(std::ostream& os, const LoggerConnectionInfo& info) { return info.print(os); }

std::ostream& operator<<(std::ostream& os, const std::vector<LoggerConnectionInfo>& infos) {
  for (const LoggerConnectionInfo& info : infos) {
    os << '\n';
    info.print(os);
  }
  return os;
}

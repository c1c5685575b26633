// The logger's versions and identity as a member fetches, parses and keeps them.
#include <cerrno>
#include <cstdlib>

#include "common/CommonFunc.h"
#include "common/IniFile.h"
#include "device/QLXMember.h"

namespace {

// "mb SN" in C notation: "0x" hexadecimal, a leading "0" octal, else decimal; 0 when it is no
// number or does not fit 32 bits.
uint32_t qlxMemberVersionsMainboardNumber(const std::string& text) {
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (end == text.c_str() || errno != 0 || value > 0xFFFFFFFFULL) return 0;
  return static_cast<uint32_t>(value);
}

}  // namespace

std::string QLXMember::getVersions(std::string& out) {
  if (versions_.versionsText.empty() && isConnected()) {
    std::string text;
    if (loggerCommunication_.getVersions(text)) {
      std::string serialNumber;
      std::string articleNumber;
      if (loggerCommunication_.getDeviceSN(serialNumber, articleNumber)) {
        versions_.deviceSerialNumber = serialNumber;
        text += ";Device SN=" + serialNumber;
        if (!articleNumber.empty()) {
          versions_.deviceAn = articleNumber;
          text += ";Device AN=" + articleNumber;
        }
      } else {
        // Only leaves its entries out.
        discardCommunicationError();
      }
      std::string sw;
      std::string hw;
      std::string cfg;
      std::string sn;
      if (!loggerCommunication_.getPBVersions(sw, hw, cfg, sn)) {
        // A logger without power backup refuses the query: no entries, and no error.
        discardCommunicationError();
      } else if (!sw.empty()) {
        text += ";PB SW=" + sw + ";PB HW=" + hw + ";PB CFG=" + cfg + ";PB SN=" + sn;
      }
      logInfo("QLXMember::getVersions", "Versions: " + text);
      for (char& c : text) {
        if (c == ';') c = '\n';
      }
      parseVersions(text);
    }
  }
  out = versions_.versionsText;
  return out;
}

void QLXMember::parseVersions(const std::string& text) {
  versions_.versionsText = text;
  IniFile ini;
  ini.loadFromString(text, true);
  versions_.firmwareVersion = ini.getString("", "System SW", "");
  versions_.deviceType = DeviceInfos::deviceTypeFromDescriptions(ini.getString("", "mb Description", ""),
                                                                 ini.getString("", "ext Description", ""));
  versions_.mainboardNumber = qlxMemberVersionsMainboardNumber(ini.getString("", "mb SN", ""));
  versions_.deviceSerialNumber = ini.getString("", "Device SN", "");
  versions_.deviceAn = ini.getString("", "Device AN", "");
}

uint32_t QLXMember::getMainboardNumber() {
  if (versions_.mainboardNumber == 0 && isConnected()) {
    std::string text;
    parseVersions(getVersions(text));
  }
  return versions_.mainboardNumber;
}

int32_t QLXMember::getDeviceType() {
  if (versions_.deviceType == DeviceInfos::kUnknownDeviceType && isConnected()) {
    std::string text;
    parseVersions(getVersions(text));
  }
  return versions_.deviceType;
}

const std::string& QLXMember::getFirmwareVersion() {
  if (versions_.firmwareVersion.empty() && isConnected()) {
    std::string text;
    parseVersions(getVersions(text));
  }
  return versions_.firmwareVersion;
}

uint32_t QLXMember::getDeviceSerialNumber() {
  if (versions_.deviceSerialNumber.empty() && isConnected()) {
    std::string text;
    parseVersions(getVersions(text));
  }
  uint32_t value = 0;
  for (char c : versions_.deviceSerialNumber) {
    if (c < '0' || c > '9') break;
    value = value * 10U + static_cast<uint32_t>(c - '0');
  }
  return value;
}

const std::string& QLXMember::getLoggerName() {
  if (loggerInfo_.name.empty() && isConnected()) updateLoggerInfo();
  return loggerInfo_.name;
}

void QLXMember::updateLoggerInfo() {
  const std::optional<LoggerConnectionInfo> discovered = discoverLogger(loggerInfo_.ipAddress, 20010);
  if (discovered && !discovered->name.empty()) {
    loggerInfo_ = *discovered;
    return;
  }
  loggerInfo_.name = "Unknown (" + loggerInfo_.ipAddress + ")";
  std::string text;
  getVersions(text);
  loggerInfo_.mainboardNumber = std::to_string(versions_.mainboardNumber);
  loggerInfo_.serialNumber = versions_.deviceSerialNumber;
  loggerInfo_.deviceType = static_cast<uint8_t>(versions_.deviceType);
  loggerInfo_.firmwareVersion = versions_.firmwareVersion;
  if (loggerInfo_.supportsSfp() && CommonFunc::compareVersions(versions_.firmwareVersion, "4.2.0.901") != 2) {
    std::string address;
    if (!loggerCommunication_.getSFPIp(address)) discardCommunicationError();
    loggerInfo_.sfpAddress = address;
  }
}

bool QLXMember::isDiscoverable() {
  const std::optional<LoggerConnectionInfo> discovered = discoverLogger(loggerInfo_.ipAddress, loggerInfo_.tcpPort);
  return discovered && !discovered->mainboardNumber.empty();
}

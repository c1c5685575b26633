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

DeviceInfos QLXMember::getDeviceInfos() const {
  const std::lock_guard<std::mutex> lock(versionsMutex_);
  return versions_;
}

void QLXMember::setDeviceInfos(const DeviceInfos& infos) {
  const std::lock_guard<std::mutex> lock(versionsMutex_);
  versions_ = infos;
}

uint32_t QLXMember::versionsMainboardNumber() const {
  const std::lock_guard<std::mutex> lock(versionsMutex_);
  return versions_.mainboardNumber;
}

std::string QLXMember::getVersions(std::string& out) {
  bool missing = false;
  {
    const std::lock_guard<std::mutex> lock(versionsMutex_);
    missing = versions_.versionsText.empty();
  }
  // The requests run without the lock: readers on other threads must not wait for the logger.
  if (missing && isConnected()) {
    std::string text;
    if (loggerCommunication_.getVersions(text)) {
      std::string serialNumber;
      std::string articleNumber;
      if (loggerCommunication_.getDeviceSN(serialNumber, articleNumber)) {
        text += ";Device SN=" + serialNumber;
        if (!articleNumber.empty()) text += ";Device AN=" + articleNumber;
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
  const std::lock_guard<std::mutex> lock(versionsMutex_);
  out = versions_.versionsText;
  return out;
}

void QLXMember::parseVersions(const std::string& text) {
  IniFile ini;
  ini.loadFromString(text, true);
  const std::lock_guard<std::mutex> lock(versionsMutex_);
  versions_.versionsText = text;
  versions_.firmwareVersion = ini.getString("", "System SW", "");
  versions_.deviceType = DeviceInfos::deviceTypeFromDescriptions(ini.getString("", "mb Description", ""),
                                                                 ini.getString("", "ext Description", ""));
  versions_.mainboardNumber = qlxMemberVersionsMainboardNumber(ini.getString("", "mb SN", ""));
  versions_.deviceSerialNumber = ini.getString("", "Device SN", "");
  versions_.deviceAn = ini.getString("", "Device AN", "");
}

uint32_t QLXMember::getMainboardNumber() {
  if (versionsMainboardNumber() == 0 && isConnected()) {
    std::string text;
    parseVersions(getVersions(text));
  }
  return versionsMainboardNumber();
}

int32_t QLXMember::getDeviceType() {
  if (getDeviceInfos().deviceType == DeviceInfos::kUnknownDeviceType && isConnected()) {
    std::string text;
    parseVersions(getVersions(text));
  }
  return getDeviceInfos().deviceType;
}

std::string QLXMember::getFirmwareVersion() {
  if (getDeviceInfos().firmwareVersion.empty() && isConnected()) {
    std::string text;
    parseVersions(getVersions(text));
  }
  return getDeviceInfos().firmwareVersion;
}

uint32_t QLXMember::getDeviceSerialNumber() {
  if (getDeviceInfos().deviceSerialNumber.empty() && isConnected()) {
    std::string text;
    parseVersions(getVersions(text));
  }
  uint32_t value = 0;
  for (char c : getDeviceInfos().deviceSerialNumber) {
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
  const DeviceInfos versions = getDeviceInfos();
  loggerInfo_.mainboardNumber = std::to_string(versions.mainboardNumber);
  loggerInfo_.serialNumber = versions.deviceSerialNumber;
  loggerInfo_.deviceType = static_cast<uint8_t>(versions.deviceType);
  loggerInfo_.firmwareVersion = versions.firmwareVersion;
  if (loggerInfo_.supportsSfp() && CommonFunc::compareVersions(versions.firmwareVersion, "4.2.0.901") != 2) {
    std::string address;
    if (!loggerCommunication_.getSFPIp(address)) discardCommunicationError();
    loggerInfo_.sfpAddress = address;
  }
}

bool QLXMember::isDiscoverable() {
  const std::optional<LoggerConnectionInfo> discovered = discoverLogger(loggerInfo_.ipAddress, loggerInfo_.tcpPort);
  return discovered && !discovered->mainboardNumber.empty();
}

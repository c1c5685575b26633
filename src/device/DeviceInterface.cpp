#include "device/DeviceInterface.h"

#include "common/LoggerFolders.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "device/QLXMember.h"

namespace {
// The logger keeps its recordings and configuration in the same place on every model.
constexpr const char* kDeviceInterfaceDataFolder = LoggerFolders::kData;
constexpr const char* kDeviceInterfaceEtcFolder = LoggerFolders::kEtc;
constexpr const char* kDeviceInterfaceEtcBackupFolder = LoggerFolders::kEtcBackup;
}  // namespace

void DeviceInterface::setOfflineDataPath(const std::string& path) { offlineDataPath_ = path; }
const char* DeviceInterface::getOfflineDataPath() { return offlineDataPath_.c_str(); }
void DeviceInterface::setClientListener(IMemberEvents* listener) { clientListener_ = listener; }
IMemberEvents* DeviceInterface::getClientListener() { return clientListener_; }
const char* DeviceInterface::getCurrentTimeZone() { return timeZone_.c_str(); }
const std::string& DeviceInterface::getTmpImageFolder() { return tmpImageFolder_; }

std::string DeviceInterface::getLoggerDataFolder(uint32_t) { return kDeviceInterfaceDataFolder; }
std::string DeviceInterface::getLoggerEtcFolder(uint32_t) { return kDeviceInterfaceEtcFolder; }
std::string DeviceInterface::getLoggerEtcBackupFolder(uint32_t) { return kDeviceInterfaceEtcBackupFolder; }

int32_t DeviceInterface::getLastError(std::string& text) {
  const std::lock_guard<std::mutex> lock(lastErrorMutex_);
  text = lastErrorText_;
  return lastErrorCode_;
}

void DeviceInterface::setLastError(int32_t code, const std::string& text) {
  const std::lock_guard<std::mutex> lock(lastErrorMutex_);
  lastErrorCode_ = code;
  lastErrorText_ = text;
}

void DeviceInterface::setLastErrorCode(int32_t code) {
  const std::lock_guard<std::mutex> lock(lastErrorMutex_);
  lastErrorCode_ = code;
}

void DeviceInterface::takeCommunicationError(KRNXLoggerCommunication& communication) {
  std::string text;
  const int32_t code = communication.getLastError(text);
  setLastError(code, text);
}

int32_t DeviceInterface::takeMemberError(QLXMember& member) {
  std::string text;
  const int32_t code = member.takeLastError(text);
  setLastError(code, text);
  return code;
}

#pragma once

#include <cstdint>
#include <string>

// The version data of one logger as its member keeps it: the versions text and the values
// taken from it. Values are unset while they hold their reset value (texts empty, mainboard
// number 0, device type 255).
struct DeviceInfos {
  static constexpr int32_t kUnknownDeviceType = 255;

  std::string loggerName;
  // The logger's entries with the appended device and power-backup entries, one per line.
  std::string versionsText;
  std::string qdtVersion;
  std::string deviceSerialNumber;
  std::string deviceAn;
  uint32_t mainboardNumber = 0;
  std::string firmwareVersion;
  int32_t deviceType = kUnknownDeviceType;

  void reset() { *this = DeviceInfos{}; }

  // The device type code of a mainboard and an extension description (exact texts); 255 for
  // a mainboard outside the known models.
  static int32_t deviceTypeFromDescriptions(const std::string& mainboard, const std::string& extension);
};

#include "device/QLXDeviceInterface.h"

bool QLXDeviceInterface::checkEqualFirmwareVersions(std::string& text) {
  text.clear();
  return true;
}
bool QLXDeviceInterface::validateChannelOffsets(std::string& text) {
  text.clear();
  return true;
}

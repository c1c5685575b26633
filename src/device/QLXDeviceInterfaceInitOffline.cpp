#include "device/QLXDeviceInterface.h"

bool QLXDeviceInterface::initOffline() { return false; }
void QLXDeviceInterface::initFromInstance(DeviceInterface&) {}
const char* QLXDeviceInterface::readCurrentTimeZone() { return timeZone_.c_str(); }
void QLXDeviceInterface::selectMemberImages(bool, std::vector<std::string>&) {}
bool QLXDeviceInterface::initMemberFromImage(bool, const std::string&, int32_t&, QLXMember&, bool) { return false; }

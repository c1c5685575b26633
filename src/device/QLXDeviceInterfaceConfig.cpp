#include "device/QLXDeviceInterface.h"

bool QLXDeviceInterface::getConfig(const std::string&) { return false; }

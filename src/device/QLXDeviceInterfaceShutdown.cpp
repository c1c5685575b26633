#include "device/QLXDeviceInterface.h"

bool QLXDeviceInterface::shutdownDevice() { return false; }
bool QLXDeviceInterface::validateConnection() { return false; }

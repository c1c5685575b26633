#include "device/QLXDeviceInterface.h"

bool QLXDeviceInterface::initOnline(bool) { return false; }
bool QLXDeviceInterface::initSingleDevices(bool) { return false; }
bool QLXDeviceInterface::isEqualFirmwareCheckEnforced() { return true; }

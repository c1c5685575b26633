#include "device/QLXDeviceInterface.h"

bool QLXDeviceInterface::deleteAllData() { return false; }
bool QLXDeviceInterface::deleteData(uint16_t, const DataSpan*) { return false; }
bool QLXDeviceInterface::deleteSectionsByStartUpIds(uint16_t, const uint64_t*) { return false; }

#include "device/QLXDeviceInterface.h"

#include "rdb/QLXRdbMerger.h"

void QLXDeviceInterface::createClusterFolder() {}
std::string QLXDeviceInterface::getMergedRdbPath() { return {}; }
bool QLXDeviceInterface::combineRdbAndInitializeWrapper(QLXRdbMerger&, const std::string&) { return false; }
std::string QLXDeviceInterface::createMergedRdbOutOfQLXBugreport() { return {}; }
bool QLXDeviceInterface::synchronizeRdb(bool) { return false; }

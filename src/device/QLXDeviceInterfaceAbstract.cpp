#include "device/QLXDeviceInterface.h"

std::string QLXDeviceInterface::getAbstractContent() { return buildAbstractText(); }
std::string QLXDeviceInterface::getAbstractHeader() { return buildShortAbstractText(); }
std::string QLXDeviceInterface::buildAbstractText() { return {}; }
std::string QLXDeviceInterface::buildShortAbstractText() { return {}; }
bool QLXDeviceInterface::checkOfflineEntry(const std::string&, bool, std::vector<std::string>&, bool&) { return false; }

// Firmware and power-backup updates, the joint restart of a cluster and the shutdown.
#include "device/QLXMember.h"

bool QLXMember::updateFirmware(const std::string& /*firmwareFile*/, bool /*updateOption*/, bool /*clusterMode*/,
                               bool /*jointRestart*/) {
  return notAvailable("QLXMember::updateFirmware");
}
bool QLXMember::updatePBFirmware(const std::string& /*firmwareFile*/, bool /*updateOption*/, bool /*clusterMode*/,
                                 bool /*jointRestart*/) {
  return notAvailable("QLXMember::updatePBFirmware");
}
std::string QLXMember::getInternalPBVersion() { return {}; }
bool QLXMember::shutdownDevice() { return notAvailable("QLXMember::shutdownDevice"); }
void QLXMember::onFirmwareUpdateProgress(uint8_t /*percent*/, const std::string& /*text*/) {}
void QLXMember::onFirmwareUpdateWaitForJointRestart() {}
void QLXMember::onFirmwareUpdateFailed() {}
void QLXMember::onFirmwareUpdateWaitForStableQLX() {}

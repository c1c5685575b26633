// The member's logger operations: time, events, deletion, configuration, script packages.
#include "device/QLXMember.h"

bool QLXMember::setTime(int64_t /*time*/) { return notAvailable("QLXMember::setTime"); }
uint64_t QLXMember::getCurrentLoggerTime() {
  notAvailable("QLXMember::getCurrentLoggerTime");
  return 0;
}
bool QLXMember::setMarker() { return notAvailable("QLXMember::setMarker"); }
bool QLXMember::resetMarkerCounter() { return notAvailable("QLXMember::resetMarkerCounter"); }
bool QLXMember::setInfoEvent(const std::string& /*text*/) { return notAvailable("QLXMember::setInfoEvent"); }
bool QLXMember::clearFaultMem(int32_t /*selector*/) { return notAvailable("QLXMember::clearFaultMem"); }
bool QLXMember::closeTraceFiles() { return notAvailable("QLXMember::closeTraceFiles"); }
bool QLXMember::deleteData(uint16_t /*count*/, const std::vector<DataSpan>& /*spans*/, bool /*filterData*/) {
  return notAvailable("QLXMember::deleteData");
}
bool QLXMember::deleteDataWithRightCheck(uint16_t /*count*/, const std::vector<DataSpan>& /*spans*/,
                                         bool /*rightsDone*/) {
  return notAvailable("QLXMember::deleteDataWithRightCheck");
}
bool QLXMember::deleteFilterData(uint16_t /*count*/, const std::vector<DataSpan>& /*spans*/) {
  return notAvailable("QLXMember::deleteFilterData");
}
bool QLXMember::deleteAllData() { return notAvailable("QLXMember::deleteAllData"); }
bool QLXMember::setDefaultConfig() { return notAvailable("QLXMember::setDefaultConfig"); }
bool QLXMember::uploadConfigFile(const std::string& /*localPath*/) { return notAvailable("QLXMember::uploadConfigFile"); }
bool QLXMember::startDataLogging() { return notAvailable("QLXMember::startDataLogging"); }
bool QLXMember::stopDataLogging() { return notAvailable("QLXMember::stopDataLogging"); }
bool QLXMember::broadcastRCText(const std::string& /*text*/) { return notAvailable("QLXMember::broadcastRCText"); }
void QLXMember::setProgressParticipation(bool /*participates*/) {}
std::string QLXMember::getQDTVersion() { return {}; }
bool QLXMember::getForwardedPortForOnlineMonitor(uint32_t key, RequestState::SimpleQLXCluster& out) {
  const std::lock_guard<std::mutex> lock(wlanMutex_);
  const auto it = forwardedPorts_.find(static_cast<int32_t>(key));
  if (it == forwardedPorts_.end()) return false;
  out = it->second;
  return true;
}
bool QLXMember::uploadQRZPackage(const std::string& /*localPath*/) { return notAvailable("QLXMember::uploadQRZPackage"); }
bool QLXMember::compileQRZPackage() { return notAvailable("QLXMember::compileQRZPackage"); }
std::string QLXMember::getQRZPackage() { return qrzPackagePath_; }
bool QLXMember::getQRZRunLog() { return notAvailable("QLXMember::getQRZRunLog"); }
bool QLXMember::startStopQRZPackage(bool /*start*/) { return notAvailable("QLXMember::startStopQRZPackage"); }
bool QLXMember::cpyDLLsToWine(int32_t /*selector*/, const std::string& /*text*/) {
  return notAvailable("QLXMember::cpyDLLsToWine");
}
bool QLXMember::getEAPFileList(std::vector<std::string>& /*files*/) { return notAvailable("QLXMember::getEAPFileList"); }
bool QLXMember::uploadEAPFile(const std::string& /*localPath*/) { return notAvailable("QLXMember::uploadEAPFile"); }
bool QLXMember::deleteEAPFile(const std::string& /*name*/) { return notAvailable("QLXMember::deleteEAPFile"); }

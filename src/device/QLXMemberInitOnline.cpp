// Online initialisation and copying of a member.
#include "device/QLXMember.h"

bool QLXMember::initOnline(const std::string& /*baseFolder*/, bool /*full*/, int32_t /*position*/) {
  return notAvailable("QLXMember::initOnline");
}
bool QLXMember::initFromInstance(QLXMember& /*source*/) { return notAvailable("QLXMember::initFromInstance"); }
void QLXMember::takeVersionsFromImage() {}
bool QLXMember::reconfigLogger(const std::string& /*argument*/) { return notAvailable("QLXMember::reconfigLogger"); }
void QLXMember::setCheckClientVersion(bool enabled) { checkClientVersion_ = enabled; }
bool QLXMember::checkMinClientVersionSetting() { return true; }
bool QLXMember::recoverCorruptFilesSetting() { return true; }
bool QLXMember::isRequiredVersion(const std::string& /*minimumVersion*/) {
  return notAvailable("QLXMember::isRequiredVersion");
}
bool QLXMember::isExternalStorageSupported(const std::string& /*firmwareVersion*/) { return false; }

// Online initialisation and copying of a member.
#include "device/QLXMember.h"

#include "common/HiddenSettings.h"

bool QLXMember::initOnline(const std::string& /*baseFolder*/, bool /*full*/, int32_t /*position*/) {
  return notAvailable("QLXMember::initOnline");
}
bool QLXMember::initFromInstance(QLXMember& /*source*/) { return notAvailable("QLXMember::initFromInstance"); }
void QLXMember::takeVersionsFromImage() {}
bool QLXMember::reconfigLogger(const std::string& /*argument*/) { return notAvailable("QLXMember::reconfigLogger"); }
void QLXMember::setCheckClientVersion(bool enabled) { checkClientVersion_ = enabled; }
// Both switches live in the hidden settings of the product's data folder (never a file in the
// current folder, which anyone who can place a file there could use to switch checks off).
bool QLXMember::checkMinClientVersionSetting() { return getHiddenInt("checkMinClientVersion", 1) != 0; }
bool QLXMember::recoverCorruptFilesSetting() { return getHiddenInt("recoverCorruptFiles", 1) != 0; }
bool QLXMember::isRequiredVersion(const std::string& /*minimumVersion*/) {
  return notAvailable("QLXMember::isRequiredVersion");
}
bool QLXMember::isExternalStorageSupported(const std::string& /*firmwareVersion*/) { return false; }

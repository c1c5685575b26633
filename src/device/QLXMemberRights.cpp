// User rights and the logger's password file.
#include "device/QLXMember.h"

// Until password files are read, a logger counts as unprotected.
bool QLXMember::initPassword() { return true; }
bool QLXMember::checkUserRight(PwdPrivilegesFuncId /*right*/) { return notAvailable("QLXMember::checkUserRight"); }
bool QLXMember::isUserAuthentificated(PwdPrivilegesFuncId /*right*/) {
  return notAvailable("QLXMember::isUserAuthentificated");
}
bool QLXMember::isPrivilegeMissing(PwdPrivilegesFuncId /*right*/) { return true; }
bool QLXMember::isPasswordProtectionSupported() { return false; }
bool QLXMember::getPasswordFile(std::string& path) {
  path.clear();
  return notAvailable("QLXMember::getPasswordFile");
}
PasswordHandler::Table QLXMember::getPasswordFiles() { return PasswordHandler::copyPasswordFiles(); }
bool QLXMember::setPwdFile(const std::string& /*localPath*/) { return notAvailable("QLXMember::setPwdFile"); }

// Database downloads and the logger's version requirements.
#include "device/QLXMember.h"

std::string QLXMember::getRequiredVersions() { return {}; }
bool QLXMember::downloadSqliteDBs(bool /*skipRdb*/) { return notAvailable("QLXMember::downloadSqliteDBs"); }
bool QLXMember::downloadRdb(const std::string& /*localPath*/) { return notAvailable("QLXMember::downloadRdb"); }
bool QLXMember::updateRdb(bool /*closeTraceFilesFirst*/) { return notAvailable("QLXMember::updateRdb"); }
bool QLXMember::downloadTraceBlockFile(const RdbTraceBlock& /*block*/, const std::string& /*localPath*/,
                                       FileTransferConnectionStateListener* /*listener*/) {
  return notAvailable("QLXMember::downloadTraceBlockFile");
}
std::string QLXMember::evaluateCurrentDataDirectory() { return {}; }
bool QLXMember::downloadQRZPackage() { return notAvailable("QLXMember::downloadQRZPackage"); }
void QLXMember::setCopyRdbFlag(bool flag) { copyRdb_ = flag; }

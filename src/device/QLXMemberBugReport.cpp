// Bug reports of a logger and the recovery of its corrupt trace files.
#include "device/QLXMember.h"

int32_t QLXMember::downloadBugReport(std::string& /*targetPath*/, int32_t /*mode*/, int64_t /*start*/,
                                     int64_t /*end*/, bool /*clusterMode*/) {
  notAvailable("QLXMember::downloadBugReport");
  return 0;
}
int32_t QLXMember::downloadBugReportFull(std::string& /*targetPath*/, int32_t /*mode*/, int64_t /*start*/,
                                         int64_t /*end*/, bool /*clusterMode*/) {
  notAvailable("QLXMember::downloadBugReportFull");
  return 0;
}
int32_t QLXMember::downloadBugReportPatial(std::string& /*targetPath*/, int32_t /*mode*/, bool /*clusterMode*/) {
  notAvailable("QLXMember::downloadBugReportPatial");
  return 0;
}
int32_t QLXMember::downloadBugReportClient(std::string& /*targetPath*/) {
  notAvailable("QLXMember::downloadBugReportClient");
  return 0;
}
int32_t QLXMember::finishBugReport(const std::string& /*localArchive*/, int32_t /*mode*/, int64_t /*start*/,
                                   int64_t /*end*/, std::string& /*targetPath*/) {
  notAvailable("QLXMember::finishBugReport");
  return 0;
}
void QLXMember::addClientFilesToBugreport(ArchiveZipWriter& /*zip*/) {}
void QLXMember::addFATToBugreport(ArchiveZipWriter& /*zip*/) {}
int32_t QLXMember::addTraceFilesToBugreport(const std::string& /*localArchive*/, int32_t /*mode*/, int64_t /*start*/,
                                            int64_t /*end*/, std::string& /*targetPath*/) {
  notAvailable("QLXMember::addTraceFilesToBugreport");
  return 0;
}
bool QLXMember::getFATFromVeded(const std::string& /*localPath*/) { return notAvailable("QLXMember::getFATFromVeded"); }
bool QLXMember::getLogReport(std::string& /*remotePath*/, uint8_t /*reportType*/, bool /*showProgress*/) {
  return notAvailable("QLXMember::getLogReport");
}
bool QLXMember::onLogReportProgress(uint8_t /*percent*/, std::string /*text*/, int32_t /*code*/) { return true; }
bool QLXMember::recoverCorruptFiles(const std::string& /*firmwareVersion*/, const std::string& /*rdbPath*/) {
  return notAvailable("QLXMember::recoverCorruptFiles");
}

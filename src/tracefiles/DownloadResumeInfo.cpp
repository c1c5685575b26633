#include "tracefiles/DownloadResumeInfo.h"

#include "rdb/RdbWrapper.h"

DownloadResumeInfo::DownloadResumeInfo() = default;
DownloadResumeInfo::~DownloadResumeInfo() = default;

bool DownloadResumeInfo::openRdb(const LogInstance*) { return false; }

std::unique_ptr<DownloadResumeInfo> DownloadResumeInfo::fromSet(const std::string&, bool, const std::string&,
                                                                const LogInstance*, std::string& error) {
  error = "not yet";
  return nullptr;
}

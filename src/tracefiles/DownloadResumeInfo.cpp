#include "tracefiles/DownloadResumeInfo.h"

#include <unistd.h>

#include <algorithm>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "messages/core/MessageArray.h"
#include "rdb/RdbWrapper.h"
#include "tracefiles/OfflineDataBase.h"

DownloadResumeInfo::DownloadResumeInfo() = default;
DownloadResumeInfo::~DownloadResumeInfo() {
  rdb.reset();
  if (!rdbCopy_.empty()) RdbWrapper::removeRdbFile(rdbCopy_);
}

bool DownloadResumeInfo::openRdb(const LogInstance* parent) {
  rdb.reset();
  highestBlockNumber = 0;
  auto wrapper = std::make_unique<RdbWrapper>(parent);
  if (!CommonFunc::pathExists(rdbPath) || !wrapper->initialiseFromRdbFile(rdbPath, false, "", -1)) return false;
  for (const RdbTraceBlock& block : wrapper->getTraceBlockTbl())
    highestBlockNumber = std::max(highestBlockNumber, block.BlockNumber);
  rdb = std::move(wrapper);
  return true;
}

std::unique_ptr<DownloadResumeInfo> DownloadResumeInfo::fromSet(const std::string& setPath, bool sorted,
                                                                const std::string& workFolder,
                                                                const LogInstance* parent, std::string& error) {
  // A download of this set that died has left it under its temporary name: what it left is
  // cleared, a folder set with its database gets its name back.
  OfflineDataBase::recoverAbandonedSet(setPath, workFolder, parent);
  auto info = std::make_unique<DownloadResumeInfo>();
  info->path = setPath;
  info->isSorted = sorted;
  // What is there decides: a folder set may carry ".zip" in its name.
  bool isFolder = false;
  const bool exists = CommonFunc::pathExists(setPath, &isFolder);
  info->isZip = exists && !isFolder && CommonFunc::endsWith(setPath, ".zip", false);
  if (!exists || (!isFolder && !info->isZip)) {
    error = "offline set not found: " + setPath;
    return nullptr;
  }
  if (info->isZip) {
    info->rdbPath = CommonFunc::getUniqueFileName(workFolder, "rdb_", "sqlite");
    info->rdbCopy_ = info->rdbPath;
    if (!CommonFunc::unzipFile(setPath, "rdb/rdb.sqlite", info->rdbPath, -1)) {
      error = "no reference database in " + setPath;
      return nullptr;
    }
  } else {
    std::string folder = setPath;
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    info->rdbPath = folder + "/rdb/rdb.sqlite";
    // Read from inside the set only: a link in its place would lead elsewhere.
    const int fd = openFileBelow(folder, "rdb/rdb.sqlite");
    if (fd < 0) {
      error = "reference database not readable: " + info->rdbPath;
      return nullptr;
    }
    ::close(fd);
  }
  if (!info->openRdb(parent)) {
    error = "reference database not readable: " + info->rdbPath;
    return nullptr;
  }
  return info;
}

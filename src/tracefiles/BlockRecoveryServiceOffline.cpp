#include "tracefiles/BlockRecoveryServiceOffline.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/CommonFunc.h"
#include "messages/core/MemoryCache.h"
#include "tracefiles/TraceBlockNaming.h"

namespace {

constexpr int32_t kBlockRecoveryOfflineReadError = 10;
constexpr int32_t kBlockRecoveryOfflineWriteError = 23;

}  // namespace

BlockRecoveryServiceOffline::BlockRecoveryServiceOffline(std::string workFolder, std::string databasePath,
                                                         const std::string& dataSetFolder,
                                                         BlockRecoveryListener* listener,
                                                         InterruptFlag* interruptFlag)
    : BlockRecoveryServiceBase(std::move(workFolder), std::move(databasePath), listener, interruptFlag),
      dataFolder_(dataSetFolder) {
  if (dataFolder_.empty() || (dataFolder_.back() != '/' && dataFolder_.back() != '\\')) dataFolder_ += '/';
  dataFolder_ += "data/";
}

BlockRecoveryServiceOffline::~BlockRecoveryServiceOffline() = default;

bool BlockRecoveryServiceOffline::fetchCorruptTraceBlock(RdbTraceBlock& block, std::string& path) {
  // Folder and name come from the database: a file outside the data folder is not the block's.
  std::string reason;
  if (!TraceBlockNaming::isSafeBlockFile(block, reason)) {
    setLastError(kBlockRecoveryOfflineReadError, block.FilePath.str() + block.FileName + ": " + reason);
    return false;
  }
  path = dataFolder_ + block.FilePath.str() + block.FileName;
  return true;
}

bool BlockRecoveryServiceOffline::storeRecoveredTraceBlock(const RdbTraceBlock& block, const std::string& path) {
  std::string reason;
  if (!TraceBlockNaming::isSafeBlockFile(block, reason)) {
    setLastError(kBlockRecoveryOfflineWriteError, block.FilePath.str() + block.FileName + ": " + reason);
    return false;
  }
  const std::string folder = dataFolder_ + block.FilePath.str();
  if (!CommonFunc::isDirectoryWritable(folder)) {
    setLastError(kErrorFolderNotWritable, folder);
    return false;
  }
  const std::string target = folder + block.FileName;
  std::error_code ec;
  if (std::filesystem::exists(target, ec)) {
    // Never over a file of the data set, least of all the damaged one it was made from.
    setLastError(kBlockRecoveryOfflineWriteError, target + " exists");
    return false;
  }
  if (CommonFunc::renameFileWithRetries(path, target, 1, 0)) return true;
  // The work folder may lie on another file system: copy, and the target appears only whole.
  MemoryCache cache;
  if (!CommonFunc::readFileToByteBuffer(path, cache) || !CommonFunc::writeBuffersToFile(cache, target)) {
    setLastError(kBlockRecoveryOfflineWriteError, target);
    return false;
  }
  std::remove(path.c_str());
  return true;
}

#include "tracefiles/BlockRecoveryServiceOffline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "messages/core/MemoryCache.h"
#include "tracefiles/QDTraceFileLoader.h"
#include "tracefiles/TraceBlockNaming.h"

namespace {

constexpr int32_t kBlockRecoveryOfflineFileMissing = 9;  // as the repair reports a file that is not there
constexpr int32_t kBlockRecoveryOfflineReadError = 10;
constexpr int32_t kBlockRecoveryOfflineWriteError = 23;
constexpr size_t kBlockRecoveryOfflineCopyChunk = 1 << 20;

// Whether a walk below the set stopped at a link, or at something that is no folder or no
// regular file, rather than at a missing or unreadable one.
bool blockRecoveryOfflineRefused(int err) { return err == ELOOP || err == ENOTDIR || err == EINVAL; }

// Copies everything the descriptor gives into the file `to`, which exists. False, with errno,
// and `to` gone when anything fails; readFailed tells which side did.
bool blockRecoveryOfflineCopy(int from, const std::string& to, bool& readFailed) {
  readFailed = false;
  const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = out >= 0;
  std::vector<uint8_t> buffer(ok ? kBlockRecoveryOfflineCopyChunk : 0);
  while (ok) {
    const ssize_t got = readFully(from, buffer.data(), buffer.size());
    if (got < 0) {
      readFailed = true;
      ok = false;
    } else if (got == 0) {
      break;
    } else {
      ok = writeFully(out, buffer.data(), static_cast<size_t>(got)) == got;
    }
  }
  const int saved = errno;
  if (out >= 0 && ::close(out) != 0 && ok) ok = false;
  if (!ok) {
    std::remove(to.c_str());
    errno = saved;
  }
  return ok;
}

}  // namespace

BlockRecoveryServiceOffline::BlockRecoveryServiceOffline(std::string workFolder, std::string databasePath,
                                                         const std::string& dataSetFolder,
                                                         BlockRecoveryListener* listener,
                                                         InterruptFlag* interruptFlag)
    : BlockRecoveryServiceBase(std::move(workFolder), std::move(databasePath), listener, interruptFlag),
      setFolder_(dataSetFolder) {
  if (setFolder_.empty() || (setFolder_.back() != '/' && setFolder_.back() != '\\')) setFolder_ += '/';
  dataFolder_ = setFolder_ + "data/";
}

BlockRecoveryServiceOffline::~BlockRecoveryServiceOffline() { dropFetchedCopy(); }

void BlockRecoveryServiceOffline::dropFetchedCopy() {
  if (fetchedCopy_.empty()) return;
  std::remove(fetchedCopy_.c_str());
  fetchedCopy_.clear();
}

bool BlockRecoveryServiceOffline::fetchCorruptTraceBlock(RdbTraceBlock& block, std::string& path) {
  static const char* const tag = "BlockRecoveryServiceOffline::fetchCorruptTraceBlock";
  dropFetchedCopy();
  // Folder and name come from the database: a file outside the data folder is not the block's.
  const std::string named = block.FilePath.str() + block.FileName;
  std::string reason;
  if (!TraceBlockNaming::isSafeBlockFile(block, reason)) {
    setLastError(kBlockRecoveryOfflineReadError, named + ": " + reason);
    return false;
  }
  const std::string shown = dataFolder_ + named;
  const int in = openFileBelow(setFolder_, "data/" + named);
  if (in < 0) {
    const int err = errno;
    if (err == ENOENT) {
      setLastError(kBlockRecoveryOfflineFileMissing, shown);
    } else {
      if (blockRecoveryOfflineRefused(err)) logError(tag, "Refused block file " + shown + ": " + std::strerror(err));
      setLastError(kBlockRecoveryOfflineReadError, named + ": " + std::strerror(err));
    }
    return false;
  }
  // The repair opens what it is given by name: it gets a copy of what was found here.
  const std::string copy = CommonFunc::getUniqueFileName(getWorkFolder(), "corrupt",
                                                         QDTraceFileLoader::isGzipName(block.FileName) ? ".qdt.gz"
                                                                                                        : ".qdt");
  bool readFailed = false;
  const bool copied = blockRecoveryOfflineCopy(in, copy, readFailed);
  ::close(in);
  if (!copied) {
    if (readFailed) {
      setLastError(kBlockRecoveryOfflineReadError, shown);
    } else {
      setLastError(kBlockRecoveryOfflineWriteError, copy);
    }
    return false;
  }
  fetchedCopy_ = copy;
  path = copy;
  return true;
}

bool BlockRecoveryServiceOffline::storeRecoveredTraceBlock(const RdbTraceBlock& block, const std::string& path) {
  static const char* const tag = "BlockRecoveryServiceOffline::storeRecoveredTraceBlock";
  const std::string named = block.FilePath.str() + block.FileName;
  std::string reason;
  if (!TraceBlockNaming::isSafeBlockFile(block, reason)) {
    setLastError(kBlockRecoveryOfflineWriteError, named + ": " + reason);
    return false;
  }
  const std::string folder = dataFolder_ + block.FilePath.str();
  const std::string target = folder + block.FileName;
  const std::string relative = "data/" + named;
  auto refuse = [&](int err) {
    if (blockRecoveryOfflineRefused(err)) logError(tag, "Refused block file " + target + ": " + std::strerror(err));
    setLastError(kBlockRecoveryOfflineWriteError, named + ": " + std::strerror(err));
    return false;
  };
  // The folder is known to lie inside the set before anything is written into it.
  const int folderFd = openFolderBelow(setFolder_, "data/" + block.FilePath.str(), false);
  if (folderFd < 0) {
    if (errno != ENOENT) return refuse(errno);
  } else {
    ::close(folderFd);
  }
  if (folderFd < 0 || !CommonFunc::isDirectoryWritable(folder)) {
    setLastError(kErrorFolderNotWritable, folder);
    return false;
  }
  // Never over a file of the data set, least of all the damaged one it was made from.
  if (moveFileBelow(path, setFolder_, relative)) return true;
  int err = errno;
  if (err == EXDEV) {
    // The work folder may lie on another file system: copy, and the target appears only whole.
    MemoryCache cache;
    if (CommonFunc::readFileToByteBuffer(path, cache) && writeFileBelow(setFolder_, relative, cache, false)) {
      std::remove(path.c_str());
      return true;
    }
    err = errno;
  }
  if (err == EEXIST) {
    setLastError(kBlockRecoveryOfflineWriteError, target + " exists");
    return false;
  }
  if (blockRecoveryOfflineRefused(err)) return refuse(err);
  setLastError(kBlockRecoveryOfflineWriteError, target);
  return false;
}

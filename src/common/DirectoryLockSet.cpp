#include "common/DirectoryLockSet.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/Mutex.h"

namespace {

constexpr const char* kLockPrefix = "lock_dir_";

struct ProcessLocks {
  Mutex idMutex;
  uint64_t lastId = 0;
  Mutex removalMutex;
};

// Never destroyed: sets held by objects with static lifetime may outlive static destruction.
ProcessLocks& processLocks() {
  static ProcessLocks* locks = new ProcessLocks;
  return *locks;
}

bool endsWithIgnoringCase(const std::string& text, const std::string& tail) {
  if (tail.size() > text.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

// Writes "locked" into a lock file of a folder that must already be there. Creating the folder
// here would bring back, as an empty shell, a folder that an owner in another process has just
// removed; a link in place of the lock file is not followed.
bool writeLockFile(const std::string& path) {
  static constexpr char kContent[] = "locked";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < sizeof kContent - 1) {
    const ssize_t n = ::write(fd, kContent + written, sizeof kContent - 1 - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool closed = ::close(fd) == 0;
  return closed && written == sizeof kContent - 1;
}

}  // namespace

uint64_t DirectoryLockSet::nextInstanceId() {
  ProcessLocks& p = processLocks();
  MutexLocker lock(p.idMutex);
  return ++p.lastId;
}

DirectoryLockSet::DirectoryLockSet() : instanceId_(nextInstanceId()) {}

DirectoryLockSet::DirectoryLockSet(const DirectoryLockSet& other) : instanceId_(nextInstanceId()) {
  for (const auto& entry : other.locks_) lockDirectory(entry.first);
}

DirectoryLockSet::~DirectoryLockSet() { releaseAll(); }

DirectoryLockSet& DirectoryLockSet::assign(const DirectoryLockSet& other) {
  // Assigning a set to itself would release its locks and find nothing left to lock again.
  if (&other == this) return *this;
  releaseAll();
  instanceId_ = nextInstanceId();
  for (const auto& entry : other.locks_) lockDirectory(entry.first);
  return *this;
}

bool DirectoryLockSet::lockDirectory(const std::string& folder) {
  // Under the removal lock: a removal by another owner of this process either finishes before
  // the folder is looked at, or finds this lock file in it. Owners in other processes are held
  // off only by the lock file itself.
  MutexLocker lock(processLocks().removalMutex);
  if (!CommonFunc::pathExists(folder)) return false;
  auto it = locks_.find(folder);
  if (it != locks_.end() && CommonFunc::pathExists(it->second)) return true;

  std::string lockFile = folder;
  appendPathSeparator(lockFile);
  lockFile += kLockPrefix + std::to_string(instanceId_);
  // A lock that is not on disk protects nothing: the caller must not count on it.
  if (!writeLockFile(lockFile)) return false;
  // The entry names the lock file just written: an older entry whose file is gone (written
  // under an earlier id) would otherwise leave this one unreleased for good.
  locks_[folder] = lockFile;
  return true;
}

bool DirectoryLockSet::releaseLock(const std::string& folder) {
  auto it = locks_.find(folder);
  if (it == locks_.end()) return false;
  if (CommonFunc::pathExists(it->second)) {
    ::unlink(it->second.c_str());
    locks_.erase(it);
  }
  return true;
}

void DirectoryLockSet::releaseAll() {
  std::vector<std::string> folders;
  for (const auto& entry : locks_) folders.push_back(entry.first);
  for (const auto& folder : folders) releaseLock(folder);
}

bool DirectoryLockSet::isLockedByOther(const std::string& folder) const {
  if (!CommonFunc::pathExists(folder)) return false;
  auto it = locks_.find(folder);
  const std::string ownLock = it != locks_.end() ? it->second : std::string();
  for (const auto& entry : CommonFunc::getDirectoryEntries(folder, false, false)) {
    if (!entry.name.starts_with(kLockPrefix)) continue;
    if (ownLock.empty() || !endsWithIgnoringCase(ownLock, entry.name)) return true;
  }
  return false;
}

bool DirectoryLockSet::removeDirectory(const std::string& folder) {
  // Checking for foreign locks and deleting are one step for every owner in this process.
  MutexLocker lock(processLocks().removalMutex);
  if (!CommonFunc::pathExists(folder)) return false;
  if (isLockedByOther(folder)) return false;
  bool removed = false;
  try {
    removed = CommonFunc::removeDirectoryRecursive(folder);
  } catch (...) {
    removed = false;
  }
  if (removed) locks_.erase(folder);
  return removed;
}

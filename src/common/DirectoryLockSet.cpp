#include "common/DirectoryLockSet.h"

#include <fcntl.h>
#include <sys/file.h>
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

constexpr const char* kLockContent = "locked";

// The folder file-locked for as long as this object lives (shared while a lock file is made,
// exclusive while the folder is checked and removed), against owners in other processes.
class FolderFileLock {
 public:
  FolderFileLock(const std::string& folder, int operation) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int rc;
    do {
      rc = ::flock(fd_, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderFileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderFileLock(const FolderFileLock&) = delete;
  FolderFileLock& operator=(const FolderFileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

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
  // off by the file lock on the folder.
  MutexLocker lock(processLocks().removalMutex);
  if (!CommonFunc::pathExists(folder)) return false;
  auto it = locks_.find(folder);
  if (it != locks_.end() && it->second->isHeld() && CommonFunc::pathExists(it->second->getPath())) return true;

  // A removal in another process finishes before this, or sees the lock file.
  const FolderFileLock shared(folder, LOCK_SH);
  if (!shared.held()) return false;
  std::string lockFile = folder;
  appendPathSeparator(lockFile);
  lockFile += kLockPrefix + std::to_string(instanceId_);
  auto taken = std::make_unique<OwnerLockFile>();
  OwnerLockFile::TakeResult result = taken->take(lockFile, kLockContent);
  // An owner in another process drew the same id.
  if (result == OwnerLockFile::TakeResult::HeldByOther)
    result = taken->take(lockFile + "_" + std::to_string(::getpid()), kLockContent);
  // A lock that is not on disk protects nothing: the caller must not count on it.
  if (result != OwnerLockFile::TakeResult::Taken) return false;
  // The entry names the lock file just written: an older entry whose file is gone (written
  // under an earlier id) would otherwise leave this one unreleased for good.
  locks_[folder] = std::move(taken);
  return true;
}

bool DirectoryLockSet::releaseLock(const std::string& folder) {
  auto it = locks_.find(folder);
  if (it == locks_.end()) return false;
  const bool present = CommonFunc::pathExists(it->second->getPath());
  it->second->release();
  if (present) locks_.erase(it);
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
  const std::string ownLock = it != locks_.end() && it->second->isHeld() ? it->second->getPath() : std::string();
  std::string prefix = folder;
  appendPathSeparator(prefix);
  for (const auto& entry : CommonFunc::getDirectoryEntries(folder, false, false)) {
    if (!entry.name.starts_with(kLockPrefix)) continue;
    if (!ownLock.empty() && endsWithIgnoringCase(ownLock, entry.name)) continue;
    // The lock file of an owner that is gone keeps nothing.
    if (OwnerLockFile::isHeldByLiveOwner(prefix + entry.name)) return true;
  }
  return false;
}

bool DirectoryLockSet::removeDirectory(const std::string& folder) {
  // Checking for foreign locks and deleting are one step for every owner in this process, and
  // under the folder's exclusive file lock for owners in others.
  MutexLocker lock(processLocks().removalMutex);
  if (!CommonFunc::pathExists(folder)) return false;
  const FolderFileLock exclusive(folder, LOCK_EX);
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

#include "common/OwnerLockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/FileSystem.h"

namespace {

// Attempts when the file changes between our open and our lock (its owner deleted it).
constexpr int kOwnerLockAttempts = 8;
constexpr size_t kOwnerLockMaxContent = 64 * 1024;

int ownerLockOpen(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int ownerLockFlock(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

void ownerLockClose(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

// Whether the path names the file open at fd (and not one made in its place since).
bool ownerLockSameFile(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

OwnerLockFile::~OwnerLockFile() { release(); }

OwnerLockFile::TakeResult OwnerLockFile::take(const std::string& path, const std::string& content) {
  release();
  for (int attempt = 0; attempt < kOwnerLockAttempts; ++attempt) {
    const int fd = ownerLockOpen(path, O_RDWR | O_CREAT | O_NONBLOCK, 0644);
    if (fd < 0) return TakeResult::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ownerLockClose(fd);
      errno = EINVAL;
      return TakeResult::Failed;
    }
    if (ownerLockFlock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool held = errno == EWOULDBLOCK;
      ownerLockClose(fd);
      return held ? TakeResult::HeldByOther : TakeResult::Failed;
    }
    // The owner before us may have deleted the file between our open and our lock: a lock on
    // a file that nobody finds any more protects nothing.
    if (!ownerLockSameFile(fd, path)) {
      ownerLockClose(fd);
      continue;
    }
    if (::ftruncate(fd, 0) == 0 && !content.empty()) writeFully(fd, content.data(), content.size());
    fd_ = fd;
    path_ = path;
    return TakeResult::Taken;
  }
  errno = EAGAIN;
  return TakeResult::Failed;
}

void OwnerLockFile::release() {
  if (fd_ < 0) return;
  // Deleted while held, so that nobody takes a lock on it in between; only our own file.
  if (ownerLockSameFile(fd_, path_)) ::unlink(path_.c_str());
  ownerLockClose(fd_);
  fd_ = -1;
  path_.clear();
}

bool OwnerLockFile::rewrite(const std::string& content) {
  if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
  return ::pwrite(fd_, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size());
}

bool OwnerLockFile::isHeldByLiveOwner(const std::string& path) {
  const int fd = ownerLockOpen(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = ownerLockFlock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ownerLockClose(fd);  // closing drops the probe's own lock
  return held;
}

std::string OwnerLockFile::readContent(const std::string& path) {
  const int fd = ownerLockOpen(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return std::string();
  struct stat st {};
  std::string content;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    content.resize(kOwnerLockMaxContent);
    const ssize_t got = readFully(fd, content.data(), content.size());
    content.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  ownerLockClose(fd);
  return content;
}

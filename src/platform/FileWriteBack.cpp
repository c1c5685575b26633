/*
 * Writes bytes at given offsets, starts their write-back in steps, and syncs files or folders by
 * path. Successive write calls share from_, the end of the last range handed to the kernel.
 * syncPath opens the path itself and leaves the cause of a failure in errno for its callers.
 */
#include "platform/FileWriteBack.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

int FileWriteBack::write(int fd, const void* data, std::size_t size, uint64_t offset) {
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this return, a write that takes nothing would repeat forever.
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  const uint64_t end = offset + size;
  // From 0, writes ending at 6 and 9 MiB start one range, 0 to 9; the next starts at an end of 17
  // or more.
  if (end >= from_ + kStep) {
    // Only a hint to the kernel: a failure here leaves the bytes to the sync, which reports it.
    ::sync_file_range(fd, static_cast<off_t>(from_), static_cast<off_t>(end - from_), SYNC_FILE_RANGE_WRITE);
    from_ = end;
  }
  return 0;
}

bool syncPath(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // close may overwrite errno, which syncPathError reads after a failure.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return synced;
}

int syncPathError(const std::string& path) { return syncPath(path) ? 0 : (errno != 0 ? errno : EIO); }

bool syncFolderOf(const std::string& path) { return syncPath(folderOf(path)); }

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace platform

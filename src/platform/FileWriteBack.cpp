#include "platform/FileWriteBack.h"

#include <fcntl.h>

namespace platform {

void FileWriteBack::start(int fd, uint64_t end) {
  if (fd < 0 || end <= from_) return;
  // Only a hint to the kernel: a failure here leaves the bytes to the sync, which reports it.
  ::sync_file_range(fd, static_cast<off_t>(from_), static_cast<off_t>(end - from_), SYNC_FILE_RANGE_WRITE);
  from_ = end;
}

}  // namespace platform

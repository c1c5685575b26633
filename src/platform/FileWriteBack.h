#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The writes of one output file: its bytes at their offsets, and the write to the disk of every
// kStep new bytes started as the file grows, without waiting for it, so that the sync when the
// file is done has little left to wait for. Without it every byte waits for that sync: outputs
// synced one after the other at the end of a conversion each wait for all of theirs, and the
// page cache fills with a whole file's bytes. Rewritten bytes before the end (headers patched at
// close) are left to the sync.
class FileWriteBack {
 public:
  static constexpr uint64_t kStep = uint64_t{8} << 20;

  // Writes all size bytes at offset, as many writes as that takes: 0, or the errno of the write
  // that failed (ENOSPC for one that took nothing).
  int write(int fd, const void* data, std::size_t size, uint64_t offset);
  // A new file, whose bytes from `from` on are new.
  void reset(uint64_t from = 0) { from_ = from; }

 private:
  uint64_t from_ = 0;
};

// Makes a file's bytes or a folder's entries durable (fsync): a file before it takes its name,
// the folder after a name was given in it. False, with errno, when the path cannot be opened or
// the sync fails.
bool syncPath(const std::string& path);
// The same as an error: 0, or the errno of what failed (EIO when the system gave none).
int syncPathError(const std::string& path);
// The same for the folder that holds path.
bool syncFolderOf(const std::string& path);
// The folder that holds path: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path);

}  // namespace platform

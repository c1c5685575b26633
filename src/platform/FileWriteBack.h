#pragma once

#include <cstdint>

namespace platform {

// Starts the write to the disk of a file's new bytes while the file grows, every kStep bytes,
// without waiting for it, so that the sync when the file is done has little left to wait for.
// Without it every byte waits for that sync: outputs synced one after the other at the end of a
// conversion each wait for all of theirs, and the page cache fills with a whole file's bytes.
// Rewritten bytes before the end (headers patched at close) are left to the sync.
class FileWriteBack {
 public:
  static constexpr uint64_t kStep = uint64_t{8} << 20;

  // The file now ends at end: starts the write of the bytes since the last start once there are
  // kStep of them.
  void grew(int fd, uint64_t end) {
    if (end >= from_ + kStep) start(fd, end);
  }
  // Starts the write of the bytes before end not yet started.
  void start(int fd, uint64_t end);
  // A new file, whose bytes from `from` on are new.
  void reset(uint64_t from = 0) { from_ = from; }

 private:
  uint64_t from_ = 0;
};

}  // namespace platform

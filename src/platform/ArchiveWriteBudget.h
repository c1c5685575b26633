#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What one extraction may write in all: no more than a limit, and no more than the room that
// the target's file system had free when the extraction began. Bytes are counted as they are
// written, not as the archive declares them, so that an archive which understates its sizes (a
// "zip bomb") stops at the budget as well, and a disk too small is reported as such before it
// fills.
class ArchiveWriteBudget {
 public:
  // folder: an existing folder on the target's file system; limit: bytes (UINT64_MAX: none).
  ArchiveWriteBudget(const std::string& folder, uint64_t limit);

  // Takes `size` more bytes of the entry named: false, with why() naming the entry and the
  // bound, when they do not fit (nothing is taken then).
  bool take(uint64_t size, const std::string& entryName);
  uint64_t written() const { return written_; }
  const std::string& why() const { return why_; }

 private:
  std::string folder_;
  uint64_t limit_;
  uint64_t room_;  // UINT64_MAX when the file system does not tell
  uint64_t written_ = 0;
  std::string why_;
};

}  // namespace platform

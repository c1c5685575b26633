/*
 * Measures the free room once, at construction, then charges each request against both the limit
 * and that room, counting it only when both allow it.
 */
#include "platform/ArchiveWriteBudget.h"

#include <sys/statvfs.h>

namespace platform {

namespace {

// The bytes an unprivileged writer may still put on the folder's file system.
uint64_t freeRoom(const std::string& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0 || st.f_frsize == 0) return UINT64_MAX;
  const uint64_t blocks = st.f_bavail;
  const uint64_t size = st.f_frsize;
  // Dividing first keeps the product from wrapping; a larger total becomes UINT64_MAX, which
  // take() treats as no bound.
  return blocks > UINT64_MAX / size ? UINT64_MAX : blocks * size;
}

}  // namespace

ArchiveWriteBudget::ArchiveWriteBudget(const std::string& folder, uint64_t limit)
    : folder_(folder), limit_(limit), room_(freeRoom(folder)) {}

bool ArchiveWriteBudget::take(uint64_t size, const std::string& entryName) {
  // The subtraction cannot wrap, as written_ never passes limit_: with limit 100 and 90 written,
  // 20 is refused, 10 fits.
  if (size > limit_ - written_) {
    why_ = "archive entry \"" + entryName + "\" passes the limit of " + std::to_string(limit_) +
           " bytes of one extraction";
    return false;
  }
  if (room_ != UINT64_MAX && size > room_ - written_) {
    why_ = "archive entry \"" + entryName + "\" needs more than the free room of " + std::to_string(room_) +
           " bytes in " + folder_;
    return false;
  }
  written_ += size;
  return true;
}

}  // namespace platform

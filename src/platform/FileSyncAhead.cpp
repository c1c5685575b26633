/*
 * Runs a file's data syncs on a background thread while the writer goes on, and keeps the first
 * error until the file is done. grew leaves the descriptor and a pending flag under the mutex,
 * syncLoop takes them and syncs with the mutex released, and settle joins the thread and clears
 * the state for the next file. requestedAt_ stays outside the mutex because syncLoop never touches
 * it.
 */
#include "platform/FileSyncAhead.h"

#include <errno.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "platform/CrashGuard.h"
#include "platform/FileWriteBack.h"

namespace platform {

namespace filesyncahead {

int dataSync(int fd) {
  for (;;) {
    if (::fdatasync(fd) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace filesyncahead

FileSyncAhead::FileSyncAhead(uint64_t step, std::function<int(int fd)> sync,
                             std::function<int(const std::string& folder)> folderSync)
    : step_(step == 0 ? 1 : step),
      sync_(sync ? std::move(sync) : std::function<int(int)>(filesyncahead::dataSync)),
      folderSync_(folderSync ? std::move(folderSync)
                             : std::function<int(const std::string&)>(syncPathError)) {}

FileSyncAhead::~FileSyncAhead() { settle(); }

void FileSyncAhead::grew(int fd, uint64_t size) {
  // With a step of 8 MiB, sizes of 5, 9, 16 and 17 MiB ask for syncs at 9 and 17: the count
  // restarts from the size at the request.
  if (fd < 0 || size < requestedAt_ + step_) return;
  requestedAt_ = size;
  std::lock_guard<std::mutex> lock(mutex_);
  fd_ = fd;
  pending_ = true;
  if (thread_.joinable()) {
    changed_.notify_one();
    return;
  }
  stopping_ = false;
  try {
    thread_ = std::thread([this] { syncLoop(); });
  } catch (const std::system_error&) {
    // No thread to spare: the sync at close does all of it.
    pending_ = false;
  }
}

int FileSyncAhead::settle() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // A sync asked for and not begun is the final sync's work now.
    pending_ = false;
  }
  changed_.notify_one();
  // Joined with the mutex released, as syncLoop must take it again to see stopping_ and return.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  requestedAt_ = 0;
  fd_ = -1;
  stopping_ = false;
  return std::exchange(error_, 0);
}

int FileSyncAhead::syncFolderOf(const std::string& path, std::string* folder) const {
  std::string parent = folderOf(path);
  const int error = folderSync_(parent);
  if (folder != nullptr) *folder = std::move(parent);
  return error;
}

void FileSyncAhead::syncLoop() {
  prepareCrashGuardThread();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    if (stopping_) return;
    // Cleared before the sync, so that growth during it can ask for another.
    pending_ = false;
    const int fd = fd_;
    lock.unlock();
    const int error = sync_(fd);
    lock.lock();
    if (error != 0 && error_ == 0) error_ = error;
  }
}

}  // namespace platform

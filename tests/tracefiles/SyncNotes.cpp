#include "SyncNotes.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace syncnotes {
namespace {

std::mutex mutex;
bool listening = false;
std::vector<std::string> paths;

void note(int fd) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!listening) return;
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = ::readlink(link.c_str(), path, sizeof path);
  paths.push_back(size > 0 ? std::string(path, static_cast<size_t>(size)) : "fd " + std::to_string(fd));
}

}  // namespace

Listener::Listener() {
  std::lock_guard<std::mutex> lock(mutex);
  paths.clear();
  listening = true;
}

Listener::~Listener() { stop(); }

std::vector<std::string> Listener::stop() {
  std::lock_guard<std::mutex> lock(mutex);
  listening = false;
  return paths;
}

}  // namespace syncnotes

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  syncnotes::note(fd);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int fd) noexcept {
  syncnotes::note(fd);
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

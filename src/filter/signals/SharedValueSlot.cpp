#include "filter/signals/SharedValueSlot.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string_view>

namespace SharedValueSlotDetail {

struct Segment {
  signalValueRecord_t record;
  pthread_mutex_t mutex;
};

static_assert(offsetof(Segment, mutex) == sizeof(signalValueRecord_t), "the mutex follows the record");

constexpr const char* kPrefix = "krnx-sig-";
std::atomic<int32_t> segmentCounter{0};
std::once_flag leftoversOnce;

std::string systemText(int code) {
  char buffer[128];
  return strerror_r(code, buffer, sizeof(buffer));
}

// Closes a descriptor on every way out.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool initMutex(pthread_mutex_t* mutex, std::string& error) {
  pthread_mutexattr_t attr;
  int rc = pthread_mutexattr_init(&attr);
  if (rc == 0) rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  if (rc == 0) rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  if (rc == 0) rc = pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) error = "mutex: " + systemText(rc);
  return rc == 0;
}

// The pid of a name "krnx-sig-<pid>-<n>", or 0 when the name is not of that form.
pid_t pidOfName(std::string_view name) {
  const std::string_view prefix = kPrefix;
  if (name.substr(0, prefix.size()) != prefix) return 0;
  name.remove_prefix(prefix.size());
  pid_t pid = 0;
  size_t i = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    if (pid > 99999999) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  if (i == 0 || i >= name.size() || name[i] != '-') return 0;
  return pid;
}

}  // namespace SharedValueSlotDetail

SharedValueSlot::SharedValueSlot(std::string name, int32_t id, void* base, bool owner)
    : name_(std::move(name)),
      id_(id),
      base_(base),
      record_(&static_cast<SharedValueSlotDetail::Segment*>(base)->record),
      owner_(owner) {}

SharedValueSlot::~SharedValueSlot() {
  // The mutex is not destroyed: a reader in another process may still hold the mapping.
  ::munmap(base_, sizeof(SharedValueSlotDetail::Segment));
  if (owner_) ::shm_unlink(name_.c_str());
}

void SharedValueSlot::removeLeftovers() {
  DIR* dir = ::opendir("/dev/shm");
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t pid = SharedValueSlotDetail::pidOfName(entry->d_name);
    // Only a pid that no process holds any more marks a leftover; a reused pid keeps its
    // segments (they are then not ours to judge).
    if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
      ::shm_unlink((std::string("/") + entry->d_name).c_str());
  }
  ::closedir(dir);
}

std::unique_ptr<SharedValueSlot> SharedValueSlot::create(std::string& error) {
  using namespace SharedValueSlotDetail;
  std::call_once(leftoversOnce, [] { removeLeftovers(); });
  const int32_t id = segmentCounter.fetch_add(1);
  std::string name = "/";
  name.append(kPrefix).append(std::to_string(::getpid())).append(1, '-').append(std::to_string(id));
  int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0 && errno == EEXIST) {
    // Our pid and number: left by a process that died with this pid before us.
    ::shm_unlink(name.c_str());
    fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  }
  if (fd < 0) {
    error = "shm_open(" + name + "): " + systemText(errno);
    return nullptr;
  }
  FdCloser closer{fd};
  if (::ftruncate(fd, sizeof(Segment)) != 0) {
    error = "ftruncate(" + name + "): " + systemText(errno);
    ::shm_unlink(name.c_str());
    return nullptr;
  }
  void* base = ::mmap(nullptr, sizeof(Segment), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    error = "mmap(" + name + "): " + systemText(errno);
    ::shm_unlink(name.c_str());
    return nullptr;
  }
  auto* segment = static_cast<Segment*>(base);
  if (!initMutex(&segment->mutex, error)) {
    ::munmap(base, sizeof(Segment));
    ::shm_unlink(name.c_str());
    return nullptr;
  }
  segment->record.mutex = offsetof(Segment, mutex);
  return std::unique_ptr<SharedValueSlot>(new SharedValueSlot(name, id, base, true));
}

std::unique_ptr<SharedValueSlot> SharedValueSlot::open(const std::string& name, std::string& error) {
  using namespace SharedValueSlotDetail;
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    error = "shm_open(" + name + "): " + systemText(errno);
    return nullptr;
  }
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Segment))) {
    error = name + ": not a value record segment (too small)";
    return nullptr;
  }
  void* base = ::mmap(nullptr, sizeof(Segment), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    error = "mmap(" + name + "): " + systemText(errno);
    return nullptr;
  }
  const auto* segment = static_cast<const Segment*>(base);
  if (segment->record.mutex != offsetof(Segment, mutex)) {
    error = name + ": not a value record segment (no mutex handle)";
    ::munmap(base, sizeof(Segment));
    return nullptr;
  }
  return std::unique_ptr<SharedValueSlot>(new SharedValueSlot(name, -1, base, false));
}

int SharedValueSlot::lock() {
  auto* mutex = &static_cast<SharedValueSlotDetail::Segment*>(base_)->mutex;
  const int rc = pthread_mutex_lock(mutex);
  if (rc == EOWNERDEAD) pthread_mutex_consistent(mutex);
  return rc;
}

int SharedValueSlot::unlock() {
  return pthread_mutex_unlock(&static_cast<SharedValueSlotDetail::Segment*>(base_)->mutex);
}

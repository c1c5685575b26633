#include "platform/CrashGuard.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof(kGuardedSignals) / sizeof(kGuardedSignals[0]);
constexpr size_t kMaxPath = 4096;
constexpr int kMaxFrames = 64;
constexpr int kMaxNameAttempts = 100;

// The report name, prepared outside the handler. Two slots: a new name is written into the
// slot not in use and then published, so the handler always sees a whole name.
struct NameSlot {
  char folder[kMaxPath];
  char prefix[kMaxPath];
  char suffix[256];
  bool withUtcTime;
  bool set;
};
NameSlot g_names[2];
std::atomic<int> g_activeName{0};
std::mutex g_configMutex;

struct sigaction g_previous[kSignalCount];
bool g_installed = false;

// The thread writing a report (0: none), so that a second crashing thread waits for it and
// a fault inside the handler does not write again.
std::atomic<pid_t> g_reportingThread{0};
std::mutex g_onDemandMutex;

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

size_t textLength(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Appends to a fixed buffer without the C library; stops silently at its end.
struct FixedText {
  char* data;
  size_t capacity;
  size_t length = 0;
  bool overflow = false;

  void put(const char* s) {
    for (; *s; ++s) putChar(*s);
  }
  void putChar(char c) {
    if (length + 1 >= capacity) {
      overflow = true;
      return;
    }
    data[length++] = c;
    data[length] = '\0';
  }
  void putDecimal(uint64_t v) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (n) putChar(digits[--n]);
  }
  void putSigned(int64_t v) {
    if (v < 0) {
      putChar('-');
      putDecimal(static_cast<uint64_t>(0) - static_cast<uint64_t>(v));
    } else {
      putDecimal(static_cast<uint64_t>(v));
    }
  }
  void putHex(uintptr_t v) {
    put("0x");
    char digits[2 * sizeof(v)];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v);
    while (n) putChar(digits[--n]);
  }
};

void writeAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    data += w;
    n -= static_cast<size_t>(w);
  }
}

void putTwoDigits(FixedText& t, int v) {
  t.putChar(static_cast<char>('0' + v / 10));
  t.putChar(static_cast<char>('0' + v % 10));
}

// Creates the report file under the configured name. Returns the descriptor or -1; the path
// is left in `path`.
int createReportFile(char* path, size_t pathCapacity, int64_t now) {
  const NameSlot& name = g_names[g_activeName.load(std::memory_order_acquire)];
  if (!name.set) return -1;
  char timeText[32];
  timeText[0] = '\0';
  if (name.withUtcTime) detail::formatUtcForFileName(now, timeText);
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    FixedText p{path, pathCapacity};
    path[0] = '\0';
    p.put(name.folder);
    size_t folderLength = textLength(name.folder);
    if (folderLength > 0 && name.folder[folderLength - 1] != '/') p.putChar('/');
    p.put(name.prefix);
    p.put(timeText);
    if (attempt > 0) {
      p.putChar('_');
      p.putDecimal(static_cast<uint64_t>(attempt));
    }
    p.put(name.suffix);
    if (p.overflow) return -1;
    // O_EXCL: never write through a file or link that someone else put there.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);  // a strange umask must not leave the report unreadable to its owner
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Writes one report. Runs inside the signal handler: async-signal-safe calls only.
bool writeReport(int sig, const siginfo_t* info, const char* reason, char* path, size_t pathCapacity) {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  int fd = createReportFile(path, pathCapacity, ts.tv_sec);
  if (fd < 0) return false;

  char buffer[1024];
  FixedText t{buffer, sizeof(buffer)};
  buffer[0] = '\0';
  t.put("Crash report\n");
  if (sig != 0) {
    t.put("signal: ");
    t.put(signalName(sig));
    t.put(" (");
    t.putDecimal(static_cast<uint64_t>(sig));
    t.put(")\n");
    if (info) {
      t.put("signal code: ");
      t.putSigned(info->si_code);
      t.putChar('\n');
      if (sig != SIGABRT) {
        t.put("fault address: ");
        t.putHex(reinterpret_cast<uintptr_t>(info->si_addr));
        t.putChar('\n');
      }
    }
  }
  if (reason) {
    t.put("reason: ");
    t.put(reason);
    t.putChar('\n');
  }
  t.put("process id: ");
  t.putDecimal(static_cast<uint64_t>(::getpid()));
  t.put("\nthread id: ");
  t.putDecimal(static_cast<uint64_t>(::gettid()));
  t.put("\ntime (UTC): ");
  char timeText[32];
  detail::formatUtcForFileName(ts.tv_sec, timeText);
  t.put(timeText);
  t.put("\nback trace:\n");
  writeAll(fd, buffer, t.length);

  void* frames[kMaxFrames];
  int count = ::backtrace(frames, kMaxFrames);
  if (count > 0) ::backtrace_symbols_fd(frames, count, fd);
  writeAll(fd, "end of report\n", 14);
  ::fsync(fd);
  ::close(fd);
  return true;
}

// Claims the right to write a report for the calling thread. Returns false when this thread
// is already writing one (a fault inside the report writer).
bool claimReport() {
  pid_t self = ::gettid();
  for (int waited = 0;; ++waited) {
    pid_t expected = 0;
    if (g_reportingThread.compare_exchange_strong(expected, self)) return true;
    if (expected == self) return false;
    // Another thread is writing its report; the process dies after it. Wait a little, then
    // give up rather than hang.
    if (waited >= 500) return false;
    struct timespec pause {0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
  int savedErrno = errno;
  if (claimReport()) {
    char path[kMaxPath + 512];
    writeReport(sig, info, nullptr, path, sizeof(path));
  }
  // Die as the process would have without the guard: default action, same signal. The
  // signal stays blocked until the handler returns, then it is delivered; a real fault would
  // also happen again at the faulting instruction.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
  errno = savedErrno;
}

// The alternate stack of a thread, released when the thread ends.
struct ThreadAltStack {
  void* memory = nullptr;
  size_t size = 0;
  ~ThreadAltStack() {
    if (!memory) return;
    stack_t current {};
    if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory && !(current.ss_flags & SS_ONSTACK)) {
      stack_t off {};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
      ::munmap(memory, size);
    }
    // Otherwise someone else replaced it or it is in use: leaving it mapped is the safe choice.
  }
};
thread_local ThreadAltStack t_altStack;

}  // namespace

size_t detail::formatUtcForFileName(int64_t secondsSinceEpoch, char* out) {
  int64_t days = secondsSinceEpoch / 86400;
  int64_t rest = secondsSinceEpoch % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t year = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  if (month <= 2) ++year;

  FixedText t{out, 32};
  out[0] = '\0';
  t.putSigned(year);
  putTwoDigits(t, month);
  putTwoDigits(t, day);
  t.putChar('_');
  putTwoDigits(t, static_cast<int>(rest / 3600));
  putTwoDigits(t, static_cast<int>(rest / 60 % 60));
  putTwoDigits(t, static_cast<int>(rest % 60));
  return t.length;
}

bool setCrashReportName(const CrashReportName& name) {
  if (name.folder.size() >= kMaxPath || name.prefix.size() >= kMaxPath || name.suffix.size() >= sizeof(NameSlot::suffix) ||
      name.folder.size() + name.prefix.size() + name.suffix.size() + 64 >= kMaxPath)
    return false;
  std::lock_guard<std::mutex> lock(g_configMutex);
  int next = 1 - g_activeName.load(std::memory_order_relaxed);
  NameSlot& slot = g_names[next];
  memcpy(slot.folder, name.folder.c_str(), name.folder.size() + 1);
  memcpy(slot.prefix, name.prefix.c_str(), name.prefix.size() + 1);
  memcpy(slot.suffix, name.suffix.c_str(), name.suffix.size() + 1);
  slot.withUtcTime = name.withUtcTime;
  slot.set = true;
  g_activeName.store(next, std::memory_order_release);
  return true;
}

void prepareCrashGuardThread() {
  if (t_altStack.memory) return;
  stack_t current {};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // keep the one there
  long minimum = ::sysconf(_SC_SIGSTKSZ);
  size_t size = 64 * 1024 + static_cast<size_t>(minimum > 0 ? minimum : 0);
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack {};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(memory, size);
    return;
  }
  t_altStack.memory = memory;
  t_altStack.size = size;
}

bool installCrashGuard() {
  std::lock_guard<std::mutex> lock(g_configMutex);
  if (g_installed) return true;
  // The first back trace loads the unwinder, which allocates: do it here, not in the handler.
  void* frames[4];
  ::backtrace(frames, 4);
  prepareCrashGuardThread();

  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // Hold the other guarded signals while a report is written.
  for (int sig : kGuardedSignals) sigaddset(&action.sa_mask, sig);
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kGuardedSignals[i], &action, &g_previous[i]) != 0) {
      while (i-- > 0) ::sigaction(kGuardedSignals[i], &g_previous[i], nullptr);
      return false;
    }
  }
  g_installed = true;
  return true;
}

void uninstallCrashGuard() {
  std::lock_guard<std::mutex> lock(g_configMutex);
  if (!g_installed) return;
  for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kGuardedSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

bool isCrashGuardInstalled() {
  std::lock_guard<std::mutex> lock(g_configMutex);
  return g_installed;
}

std::string writeCrashReport(const char* reason) {
  std::lock_guard<std::mutex> lock(g_onDemandMutex);
  if (!claimReport()) return {};
  char path[kMaxPath + 512];
  bool written = writeReport(0, nullptr, reason ? reason : "", path, sizeof(path));
  g_reportingThread.store(0);
  return written ? std::string(path) : std::string();
}

}  // namespace platform

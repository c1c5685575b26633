#include "platform/Process.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

extern char** environ;

namespace platform {

namespace {

std::string errnoText(int err) { return strerror(err); }

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string currentFolder() {
  std::string buffer(PATH_MAX, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) return {};
  buffer.resize(strlen(buffer.c_str()));
  return buffer;
}

// Resolves the program as runProcess starts it. On failure returns empty and sets err.
std::string resolveProgram(const std::string& name, int& err) {
  err = ENOENT;
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) {
    std::string path = name;
    // The child may start in another folder: fix a relative path to the caller's folder.
    if (path[0] != '/') {
      std::string cwd = currentFolder();
      if (cwd.empty()) {
        err = errno;
        return {};
      }
      path = cwd + "/" + path;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      err = errno;
      return {};
    }
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) {
      err = EACCES;
      return {};
    }
    return path;
  }
  const char* pathVar = ::getenv("PATH");
  std::string dirs = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
  bool sawNonExecutable = false;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    // An empty entry would mean the current folder; programs are never taken from there.
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    if (::access(candidate.c_str(), F_OK) == 0) sawNonExecutable = true;
  }
  err = sawNonExecutable ? EACCES : ENOENT;
  return {};
}

bool hasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// Splits a byte stream into lines ending at "\n", "\r\n" or a lone "\r".
class LineSplitter {
 public:
  template <class Emit>
  void feed(const char* data, size_t n, Emit&& emit) {
    for (size_t i = 0; i < n; ++i) {
      char c = data[i];
      if (afterCr_ && c == '\n') {
        afterCr_ = false;
        continue;
      }
      afterCr_ = false;
      if (c == '\n' || c == '\r') {
        afterCr_ = (c == '\r');
        emit(pending_);
        pending_.clear();
      } else {
        pending_ += c;
      }
    }
  }
  template <class Emit>
  void finish(Emit&& emit) {
    if (!pending_.empty()) emit(pending_);
    pending_.clear();
  }

 private:
  std::string pending_;
  bool afterCr_ = false;
};

struct OutputChannel {
  int fd = -1;
  OutputStream which = OutputStream::Stdout;
  OutputMode mode = OutputMode::Capture;
  std::string* kept = nullptr;
  LineSplitter lines;
};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Owns the spawned child until it has been reaped: leaving early (an exception from a line
// callback) kills the child's process group and reaps it.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ~ChildGuard() {
    if (!reaped_) {
      killGroup();
      waitBlocking();
    }
    closeFd(pidfd_);
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;

  pid_t pid() const { return pid_; }
  bool reaped() const { return reaped_; }
  int status() const { return status_; }
  int& pidfd() { return pidfd_; }

  void killGroup() {
    // The child leads its own group; the group also holds whatever the child started.
    if (::kill(-pid_, SIGKILL) != 0 && !reaped_) ::kill(pid_, SIGKILL);
  }
  // Collects the child's exit status once it has ended; with WNOHANG it does not wait.
  bool reap(int options) {
    while (!reaped_) {
      int st = 0;
      pid_t r = ::waitpid(pid_, &st, options);
      if (r == pid_) {
        reaped_ = true;
        status_ = st;
      } else if (r < 0 && errno != EINTR) {
        // ECHILD: the host ignores SIGCHLD and the system reaped the child already.
        reaped_ = true;
        status_ = -1;
      } else if (r == 0) {
        break;  // still running
      }
    }
    return reaped_;
  }
  // True when the child has ended (and is reaped now).
  bool tryReap() { return reap(WNOHANG); }
  void waitBlocking() { reap(0); }

 private:
  pid_t pid_;
  int pidfd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Spawn attributes and file actions, released on every way out.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

ProcessResult notStarted(int err, std::string text) {
  ProcessResult r;
  r.outcome = ProcessOutcome::NotStarted;
  r.errorNumber = err;
  r.error = std::move(text);
  return r;
}

std::vector<std::string> buildEnvironment(const std::vector<std::pair<std::string, std::string>>& additions) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    bool replaced = std::any_of(additions.begin(), additions.end(), [&](const auto& a) { return a.first == key; });
    if (!replaced) env.push_back(std::move(entry));
  }
  for (const auto& [key, value] : additions) env.push_back(key + "=" + value);
  return env;
}

int realWaitMs(Clock::Duration remaining) {
  if (remaining <= Clock::Duration::zero()) return 0;
  auto real = clock().toRealDuration(remaining);
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(real).count();
  return static_cast<int>(std::clamp<long long>(ms, 1, INT_MAX));
}

}  // namespace

ProcessStopper::ProcessStopper() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot create a process stopper");
}

ProcessStopper::~ProcessStopper() { closeFd(fd_); }

void ProcessStopper::stop() {
  requested_.store(true);
  const uint64_t one = 1;
  // The counter cannot overflow from these calls; a full counter is readable anyway.
  [[maybe_unused]] ssize_t written = ::write(fd_, &one, sizeof one);
}

std::string findProgram(const std::string& name) {
  int err = 0;
  return resolveProgram(name, err);
}

std::string joinArguments(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& a : arguments) {
    if (!text.empty()) text += ' ';
    text += a;
  }
  return text;
}

ProcessResult runProcess(const ProcessOptions& options) {
  if (options.arguments.empty() || options.arguments[0].empty()) return notStarted(EINVAL, "no program given");
  for (const auto& a : options.arguments)
    if (hasNul(a)) return notStarted(EINVAL, "argument holds a NUL character: " + joinArguments(options.arguments));
  for (const auto& [key, value] : options.environment)
    if (key.empty() || key.find('=') != std::string::npos || hasNul(key) || hasNul(value))
      return notStarted(EINVAL, "invalid environment variable name: " + key);
  for (OutputMode m : {options.stdoutMode, options.stderrMode})
    if (m == OutputMode::Callback && !options.onLine)
      return notStarted(EINVAL, "output to a line callback but no callback given");
  if (hasNul(options.workingDirectory)) return notStarted(EINVAL, "invalid working folder");

  const std::string& program = options.arguments[0];
  int err = 0;
  std::string path = resolveProgram(program, err);
  if (path.empty()) {
    if (err == ENOENT) return notStarted(ENOENT, "program not found: " + program);
    return notStarted(err, "cannot start " + program + ": " + errnoText(err));
  }

  ProcessResult result;
  OutputChannel channels[2];
  channels[0].which = OutputStream::Stdout;
  channels[0].mode = options.stdoutMode;
  channels[0].kept = &result.standardOutput;
  channels[1].which = OutputStream::Stderr;
  channels[1].mode = options.stderrMode;
  channels[1].kept = &result.standardError;

  int writeEnds[2] = {-1, -1};
  auto closeAll = [&] {
    for (auto& c : channels) closeFd(c.fd);
    for (int& w : writeEnds) closeFd(w);
  };

  SpawnSetup setup;
  int rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  for (int i = 0; i < 2 && rc == 0; ++i) {
    int target = i + 1;
    switch (channels[i].mode) {
      case OutputMode::Capture:
      case OutputMode::Callback: {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
          int e = errno;
          closeAll();
          return notStarted(e, "cannot create pipe: " + errnoText(e));
        }
        channels[i].fd = fds[0];
        writeEnds[i] = fds[1];
        ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        rc = posix_spawn_file_actions_adddup2(&setup.actions, fds[1], target);
        break;
      }
      case OutputMode::Discard:
        rc = posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_WRONLY, 0);
        break;
      case OutputMode::Inherit:
        break;
    }
  }
  if (rc == 0 && !options.workingDirectory.empty())
    rc = posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDirectory.c_str());
  // Sockets and files of the host stay out of the child even when not marked close-on-exec.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  sigset_t noSignals, allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attr, &noSignals);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attr, &allSignals);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&setup.attr, 0);
  if (rc == 0)
    rc = posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  if (rc != 0) {
    closeAll();
    return notStarted(rc, "cannot prepare " + program + ": " + errnoText(rc));
  }

  std::vector<char*> argv;
  for (const auto& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = buildEnvironment(options.environment);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  rc = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  for (int& w : writeEnds) closeFd(w);
  if (rc != 0) {
    closeAll();
    if (rc == ENOENT && !options.workingDirectory.empty())
      return notStarted(rc, "cannot start " + program + " in " + options.workingDirectory + ": " + errnoText(rc));
    return notStarted(rc, "cannot start " + program + ": " + errnoText(rc));
  }

  ChildGuard child(pid);
  // A process descriptor lets poll wait for the exit too; on old kernels the exit is polled.
  child.pidfd() = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

  struct ChannelCloser {
    OutputChannel* channels;
    ~ChannelCloser() {
      for (int i = 0; i < 2; ++i) closeFd(channels[i].fd);
    }
  } closer{channels};

  auto deliver = [&](OutputChannel& ch, const char* data, size_t n) {
    if (ch.mode == OutputMode::Capture) ch.kept->append(data, n);
    if (options.onLine) ch.lines.feed(data, n, [&](const std::string& line) { options.onLine(ch.which, line); });
  };
  auto finishChannel = [&](OutputChannel& ch) {
    closeFd(ch.fd);
    if (options.onLine) ch.lines.finish([&](const std::string& line) { options.onLine(ch.which, line); });
  };

  const bool hasDeadline = options.timeout.has_value();
  const Clock::TimePoint deadline = hasDeadline ? clock().now() + *options.timeout : Clock::TimePoint{};
  bool timedOut = false;
  bool stopped = false;
  std::array<char, 65536> buffer;

  while (channels[0].fd >= 0 || channels[1].fd >= 0 || !child.reaped()) {
    if (options.stopper && options.stopper->stopRequested()) {
      stopped = true;
      break;
    }
    int waitMs = -1;
    if (hasDeadline) {
      Clock::Duration remaining = deadline - clock().now();
      if (remaining <= Clock::Duration::zero()) {
        timedOut = true;
        break;
      }
      waitMs = realWaitMs(remaining);
    }
    pollfd fds[4];
    OutputChannel* owners[4] = {nullptr, nullptr, nullptr, nullptr};
    nfds_t count = 0;
    for (auto& ch : channels) {
      if (ch.fd < 0) continue;
      fds[count] = pollfd{ch.fd, POLLIN, 0};
      owners[count++] = &ch;
    }
    int pidfdIndex = -1;
    if (!child.reaped()) {
      if (child.pidfd() >= 0) {
        pidfdIndex = static_cast<int>(count);
        fds[count++] = pollfd{child.pidfd(), POLLIN, 0};
      } else if (child.tryReap()) {
        continue;
      } else {
        // No process descriptor: look again for the exit after a short while.
        waitMs = waitMs < 0 ? 10 : std::min(waitMs, 10);
      }
    }
    // A stop wakes the wait; it is seen at the top of the loop.
    int stopperIndex = -1;
    if (options.stopper) {
      stopperIndex = static_cast<int>(count);
      fds[count++] = pollfd{options.stopper->descriptor(), POLLIN, 0};
    }
    int n = ::poll(fds, count, waitMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // cannot wait any longer: the guard kills and reaps the child
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (static_cast<int>(i) == pidfdIndex) {
        child.tryReap();
        continue;
      }
      if (static_cast<int>(i) == stopperIndex) continue;
      OutputChannel& ch = *owners[i];
      // Read until the pipe is empty or closed; POLLHUP may come with data still buffered.
      for (;;) {
        ssize_t got = ::read(ch.fd, buffer.data(), buffer.size());
        if (got > 0) {
          deliver(ch, buffer.data(), static_cast<size_t>(got));
          if (static_cast<size_t>(got) < buffer.size()) break;
          continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        finishChannel(ch);
        break;
      }
    }
  }

  if (timedOut || stopped || !child.reaped()) {
    if (!child.reaped() || channels[0].fd >= 0 || channels[1].fd >= 0) child.killGroup();
    for (auto& ch : channels)
      if (ch.fd >= 0) finishChannel(ch);
    child.waitBlocking();
  }

  result.waitStatus = child.status();
  if (timedOut) {
    result.outcome = ProcessOutcome::TimedOut;
    if (child.status() >= 0 && WIFSIGNALED(child.status())) result.terminationSignal = WTERMSIG(child.status());
    result.error = program + " timed out";
  } else if (stopped) {
    result.outcome = ProcessOutcome::Stopped;
    if (child.status() >= 0 && WIFSIGNALED(child.status())) result.terminationSignal = WTERMSIG(child.status());
    result.error = program + " was stopped";
  } else if (child.status() < 0) {
    // The child was reaped by someone else: its status is lost.
    result.outcome = ProcessOutcome::Exited;
    result.exitCode = -1;
    result.error = "exit status of " + program + " unknown";
  } else if (WIFEXITED(child.status())) {
    result.outcome = ProcessOutcome::Exited;
    result.exitCode = WEXITSTATUS(child.status());
  } else {
    result.outcome = ProcessOutcome::Signalled;
    result.terminationSignal = WIFSIGNALED(child.status()) ? WTERMSIG(child.status()) : 0;
  }
  return result;
}

}  // namespace platform

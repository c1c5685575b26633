/*
 * Spawns a child, polls for its end without blocking and kills it once the time-out has passed.
 * Time is read and slept through the given LauncherClock, so a test clock controls the polling.
 * Wherever the child's end is seen, record translates the wait status into the outcome.
 */
#include "uninstall/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace uninstall {

namespace {

constexpr std::chrono::milliseconds kPollInterval{20};

void record(int status, ChildOutcome& outcome) {
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
}

}  // namespace

ChildOutcome runChild(const std::vector<std::string>& arguments, LauncherClock& clock,
                      LauncherClock::Duration timeout) {
  ChildOutcome outcome;
  if (arguments.empty()) {
    outcome.startError = EINVAL;
    return outcome;
  }
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child starts with nothing blocked and SIGPIPE at its default, whatever we inherited.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &pipe);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // Takes argv[0] as a path without a PATH search and returns the error number instead of setting
  // errno.
  const int rc = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    outcome.startError = rc;
    return outcome;
  }
  outcome.started = true;

  const auto start = clock.now();
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      record(status, outcome);
      return outcome;
    }
    if (done < 0 && errno != EINTR) {
      outcome.exitCode = -1;
      return outcome;
    }
    // Checked after waitpid, so a child already seen to have ended is never reported as timed out.
    if (clock.now() - start >= timeout) break;
    clock.sleepFor(kPollInterval);
  }
  outcome.timedOut = true;
  ::kill(pid, SIGKILL);
  int status = 0;
  // Reaps the killed child, so no zombie remains; an interrupted wait is repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  record(status, outcome);
  return outcome;
}

}  // namespace uninstall

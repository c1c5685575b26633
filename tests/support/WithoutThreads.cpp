/*
 * Forks a child, takes away its right to start threads, proves by trial that this worked, and only
 * then runs the check there. The parent turns the exit code into a pass, a failure or a skip.
 */
#include "support/WithoutThreads.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

namespace testsupport {

namespace {

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kUnavailable = 77;

}  // namespace

int threadsOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "Threads:") {
      int threads = 0;
      status >> threads;
      return threads;
    }
    // Drops the rest of the line, so that the next word read is a key again.
    status.ignore(4096, '\n');
  }
  return 0;
}

void expectWithoutThreads(const std::function<bool()>& check, const std::string& folder) {
#if defined(__SANITIZE_THREAD__)
  if (threadsOfThisProcess() > 1) GTEST_SKIP() << "ThreadSanitizer cannot follow a fork of a process with threads";
#endif
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << "fork: " << std::strerror(errno);
  if (pid == 0) {
    // Entered before the user changes, since the new user may have no right to pass through the
    // folders above it.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(kUnavailable);
    if (::geteuid() == 0) {
      const uid_t nobody = 65534;
      // The groups go before the user id: once that is given up, the process may no longer change
      // them.
      if ((!folder.empty() && ::chmod(".", 0777) != 0) || ::setgroups(0, nullptr) != 0 ||
          ::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0)
        ::_exit(kUnavailable);
    }
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(kUnavailable);
    try {
      // Tries the limit out: std::thread throws system_error when no thread can start, and the
      // check runs only after that catch.
      std::thread([] {}).join();
      ::_exit(kUnavailable);  // threads still start: nothing to test here
    } catch (const std::system_error&) {
    }
    bool passed = false;
    try {
      passed = check();
    } catch (...) {
      passed = false;
    }
    ::_exit(passed ? kPassed : kFailed);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) ASSERT_EQ(errno, EINTR) << "waitpid: " << std::strerror(errno);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kUnavailable) GTEST_SKIP() << "no way here to keep a process from starting threads";
  EXPECT_EQ(WEXITSTATUS(status), kPassed) << "the check failed in a process without threads";
}

}  // namespace testsupport

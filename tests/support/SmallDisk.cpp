/*
 * Runs a check in a forked child whose disk space is limited, and turns the way the child ended
 * into an outcome. The child first sets up its limit, then calls the check, and tells the parent
 * the result by its exit code alone. A setup that fails ends the child with a code of its own, so
 * a machine without that kind of disk is told apart from a failed check.
 */
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "support/TempDir.h"
#include "support/WithoutThreads.h"

namespace testsupport {

namespace {

// Exit codes of the child.
constexpr int kSmallDiskPassed = 0;
constexpr int kSmallDiskFailed = 1;
constexpr int kSmallDiskUnavailable = 77;

bool smallDiskWriteText(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// In the child: the disk, or exit with kSmallDiskUnavailable.
void smallDiskPrepare(SmallDiskKind kind, size_t limitBytes, const std::string& folder) {
  if (kind == SmallDiskKind::FileLimit) {
    std::signal(SIGXFSZ, SIG_IGN);
    // This limit holds for each file by itself, while the tmpfs size below holds for all files in
    // the folder together.
    const rlimit limit{limitBytes, limitBytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kSmallDiskUnavailable);
    return;
  }
  // Read before unshare: in the new user namespace both calls give the overflow id as long as no
  // map is written.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kSmallDiskUnavailable);
  // An unprivileged process may write gid_map only after setgroups is denied.
  smallDiskWriteText("/proc/self/setgroups", "deny");
  // For uid 1000 the line "0 1000 1" maps that one id to 0, so the child is root in its own
  // namespace.
  if (!smallDiskWriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !smallDiskWriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    ::_exit(kSmallDiskUnavailable);
  }
  const std::string options = "size=" + std::to_string(limitBytes);
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    ::_exit(kSmallDiskUnavailable);
  }
}

}  // namespace

SmallDiskOutcome runOnSmallDisk(SmallDiskKind kind, size_t limitBytes, const std::string& folder,
                                const std::function<bool(const std::string& folder)>& check) {
#if defined(__SANITIZE_THREAD__)
  // The thread checker's runtime dies in a child forked from a process with threads.
  if (threadsOfThisProcess() > 1)
    return {SmallDiskResult::Unavailable, "ThreadSanitizer cannot follow a fork of a process with threads"};
#endif
  // Output still buffered here would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return {SmallDiskResult::Unavailable, std::string("fork: ") + std::strerror(errno)};
  if (pid == 0) {
    smallDiskPrepare(kind, limitBytes, folder);
    bool passed = false;
    try {
      passed = check(folder);
    } catch (...) {
      passed = false;
    }
    ::_exit(passed ? kSmallDiskPassed : kSmallDiskFailed);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {SmallDiskResult::Failed, std::string("waitpid: ") + std::strerror(errno)};
  }
  if (!WIFEXITED(status)) return {SmallDiskResult::Failed, "child ended by signal " + std::to_string(WTERMSIG(status))};
  switch (WEXITSTATUS(status)) {
    case kSmallDiskPassed:
      return {SmallDiskResult::Passed, ""};
    case kSmallDiskUnavailable:
      return {SmallDiskResult::Unavailable,
              kind == SmallDiskKind::Tmpfs ? "no private tmpfs here (user namespaces off?)" : "RLIMIT_FSIZE refused"};
    // Also takes other exit codes, as when the check itself calls exit(3).
    default:
      return {SmallDiskResult::Failed, "the check in the child failed"};
  }
}

void expectOnSmallDisks(size_t limitBytes, const std::function<bool(const std::string& folder)>& check,
                        std::initializer_list<SmallDiskKind> kinds) {
  int ran = 0;
  for (const auto kind : kinds) {
    // Removed by the parent alone: the child leaves through _exit, which runs no destructor for
    // its copy.
    TempDir dir;
    const SmallDiskOutcome outcome = runOnSmallDisk(kind, limitBytes, dir.str(), check);
    if (outcome.result == SmallDiskResult::Unavailable) {
      std::cout << "small disk not available: " << outcome.detail << "\n";
      continue;
    }
    // A kind that failed counts too, so the skip below is left to the case where none could be set
    // up.
    ++ran;
    EXPECT_EQ(outcome.result, SmallDiskResult::Passed) << outcome.detail;
  }
  if (ran == 0) GTEST_SKIP() << "no small disk of the kinds asked for works here";
}

}  // namespace testsupport

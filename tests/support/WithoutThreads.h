#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Threads of this process, from the kernel's status record (0 when it cannot be read).
int threadsOfThisProcess();

// Runs check in a forked child that can start no thread (RLIMIT_NPROC 0, as an unprivileged user
// when run as root, for whom the limit does not hold), with folder (when given) as its working
// folder, open to that user: names relative to it stay reachable. check reports through its
// result only (gtest assertions in the child are not seen). A gtest failure when it did not
// pass; the test is marked skipped where no such child can be made (threads still start, or the
// thread checker, which cannot follow a fork of a process with threads, already runs one).
void expectWithoutThreads(const std::function<bool()>& check, const std::string& folder = "");

}  // namespace testsupport

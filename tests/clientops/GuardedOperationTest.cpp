// The client's exception barrier: what each kind of exception leaves as the last error and in
// the log, a report written for the structured-exception path, and a real fault inside a
// guarded operation, which the crash guard reports before the process dies (in a child).
#include "clientops/GuardedOperation.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/base/KRNXClientException.h"
#include "platform/CrashGuard.h"
#include "platform/StructuredExceptionWrapper.h"
#include "support/TempDir.h"

namespace GuardedOperationTest {

namespace fs = std::filesystem;

namespace {

struct RecordingHost : IGuardedOperationHost {
  void setLastError(int32_t code, const std::string& text) override {
    ++errorsSet;
    lastError = std::to_string(code) + " " + text;
  }
  void logError(const std::string& method, const std::string& text) override { log.push_back(method + ": " + text); }
  int errorsSet = 0;
  std::string lastError = "none";
  std::vector<std::string> log;
};

std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  return files;
}

TEST(GuardedOperation, EveryExceptionBecomesTheLastErrorAndAFalseResult) {
  const struct Case {
    const char* name;
    GuardedOperationTexts texts;
    std::function<int32_t()> body;
    int32_t result;
    std::string lastError;
    std::vector<std::string> log;
  } cases[] = {
      {"the body's own result and error stand", {"K::op"}, [] { return 7; }, 7, "none", {}},
      {"client exception: its code and text, no log line", {"K::op"},
       []() -> int32_t { throw KRNXClientException(51, "X"); }, 0, "51 X", {}},
      {"standard exception: 51 with the operation's text", {"KRNXClient::getConfig"},
       []() -> int32_t { throw std::runtime_error("inner detail"); }, 0, "51 Unknown exception occurred!", {}},
      {"an operation that logs its text first", {"K::convert", "Unknown exception occurred! ", true},
       []() -> int32_t { throw std::bad_alloc(); }, 0, "51 Unknown exception occurred! ",
       {"K::convert: Unknown exception occurred! "}},
      {"not even a standard exception", {"K::op"}, []() -> int32_t { throw 42; }, 0,
       "51 Unknown exception occurred!", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    EXPECT_EQ(GuardedOperation::run(host, c.texts, c.body), c.result);
    EXPECT_EQ(host.lastError, c.lastError);
    EXPECT_LE(host.errorsSet, 1);
    EXPECT_EQ(host.log, c.log);
  }
}

// The path that carries on after a fault: a report in the named folder, private, and its path
// as the text of error 101 and of the second log line.
TEST(GuardedOperation, StructuredExceptionWritesAReportAndCarriesOn) {
  testsupport::TempDir reports;
  ASSERT_TRUE(platform::setCrashReportName({reports.str(), "KRNX_5.0.4.10_", ".dmp", true}));
  RecordingHost host;
  EXPECT_EQ(GuardedOperation::run(host, {"KRNXClient::getConfig"},
                                  []() -> int32_t { throw StructuredExceptionWrapper(0xC0000005u); }),
            0);
  const std::vector<fs::path> files = filesIn(reports.path());
  ASSERT_EQ(files.size(), 1u);
  struct stat st {};
  ASSERT_EQ(stat(files[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(host.lastError, "101 " + files[0].string());
  EXPECT_EQ(host.log, (std::vector<std::string>{"KRNXClient::getConfig: Unhandled Exception occurred - create mini dump",
                                                "KRNXClient::getConfig: " + files[0].string()}));
  // The barrier leaves the host usable: the next guarded call runs normally.
  EXPECT_EQ(GuardedOperation::run(host, {"KRNXClient::getConfig"}, [] { return 1; }), 1);

  // No report could be written: error 101 with an empty text.
  ASSERT_TRUE(platform::setCrashReportName({reports.file("missing"), "x", ".dmp", true}));
  RecordingHost noReport;
  EXPECT_EQ(GuardedOperation::run(noReport, {"K::op"}, []() -> int32_t { throw StructuredExceptionWrapper(1); }), 0);
  EXPECT_EQ(noReport.lastError, "101 ");
  EXPECT_EQ(noReport.log, (std::vector<std::string>{"K::op: Unhandled Exception occurred - create mini dump", "K::op: "}));
}

// A page that faults on every access (a stray pointer that the sanitizers do not catch first).
void* unreadablePage() {
  static void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return page;
}

volatile int g_depthLimit = -1;  // never reached: the stack overflows first

int recurseUntilTheStackOverflows(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == g_depthLimit) return 0;
  return recurseUntilTheStackOverflows(depth + 1) + frame[0];
}

// A real fault inside a guarded operation is no exception: the barrier does not swallow it,
// the crash guard writes its report and the process dies of the signal. The operation runs on
// a thread the host made, which never prepared itself for the guard.
TEST(GuardedOperation, FaultInsideAGuardedOperationIsReportedBeforeTheProcessDies) {
  const struct Case {
    const char* name;
    int signal;
    std::function<int32_t()> body;
  } cases[] = {
      {"stray pointer", SIGSEGV, []() -> int32_t { return *static_cast<volatile int*>(unreadablePage()); }},
      {"stack overflow", SIGSEGV, []() -> int32_t { return recurseUntilTheStackOverflows(0); }},
      {"division by zero", SIGFPE, []() -> int32_t { raise(SIGFPE); return 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir reports;
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      struct rlimit noCore {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      if (!platform::setCrashReportName({reports.str(), "crash_", ".txt", true})) _exit(90);
      if (!platform::installCrashGuard()) _exit(91);
      int32_t result = -1;
      std::thread worker([&] {
        RecordingHost host;
        result = GuardedOperation::run(host, {"K::op"}, c.body);
      });
      worker.join();
      _exit(result == 0 ? 93 : 92);  // the fault was swallowed, or never happened
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    const std::vector<fs::path> files = filesIn(reports.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string report = testsupport::readFile(files[0]);
    EXPECT_NE(report.find("signal: " + std::string(c.signal == SIGSEGV ? "SIGSEGV" : "SIGFPE")), std::string::npos)
        << report;
  }
}

}  // namespace

}  // namespace GuardedOperationTest

/*
 * Forks children that install the crash guard and then die, and has the parent examine what they
 * leave behind: the wait status and the report's name, mode and text. The fork keeps the fatal
 * signals and the handlers out of the test process. A child that gets past the point where it
 * should have died leaves with an exit code above 90, so the parent can tell that from death by a
 * signal. Reports on request and the formatting of times end no process and are tested without a
 * fork.
 */
#include "platform/CrashGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace CrashGuardTest {

namespace fs = std::filesystem;

namespace {

// Runs `body` in a forked child with the crash guard writing into `folder`; returns the
// child's wait status.
int crashInChild(const std::string& folder, const std::function<void()>& body, bool withTime = true) {
  // Output still buffered here would be copied into the child and could appear twice if the child
  // flushed it.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit noCore {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // the child's death must not leave a core file behind
    // Exit codes 90 and 91 tell which of the two steps failed. The parent then prints the raw wait
    // status, where the code sits in the second byte: 90 shows as 90 * 256 = 23040.
    if (!platform::setCrashReportName({folder, "crash_", ".txt", withTime})) _exit(90);
    if (!platform::installCrashGuard()) _exit(91);
    body();
    // Returning instead would let the child carry on with the parent's test; _exit also skips the
    // exit handlers inherited from it.
    _exit(92);  // the body did not crash
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  return files;
}

// "crash_" YYYYMMDD "_" HHMMSS ".txt"
bool isTimedReportName(const std::string& name) {
  // Each d stands for one digit and other characters for themselves. Only the shape is checked: a
  // month of 99 would pass.
  const std::string pattern = "crash_dddddddd_dddddd.txt";
  if (name.size() != pattern.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (pattern[i] == 'd' ? !isdigit(static_cast<unsigned char>(name[i])) : name[i] != pattern[i]) return false;
  return true;
}

// Being volatile, the limit must be read at each level, so the compiler cannot treat the recursion
// as endless and drop it.
volatile int g_depthLimit = -1;  // never reached: the stack overflows first

// Each level takes at least 4096 bytes, so a stack of 8 MiB is used up within 2048 calls. Reading
// the frame after the inner call keeps that call from being turned into a loop.
int recurseUntilTheStackOverflows(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == g_depthLimit) return 0;
  return recurseUntilTheStackOverflows(depth + 1) + frame[0];
}

class CrashGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A page without any access rights gives a read that is sure to raise SIGSEGV, at an address
    // known beforehand.
    page_ = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page_, MAP_FAILED);
    // Reading a mapping beyond the end of its (empty) file raises SIGBUS.
    int fd = open(scratch_.file("empty").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    beyondFile_ = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    // The mapping keeps the file open by itself, so the descriptor is no longer needed.
    close(fd);
    ASSERT_NE(beyondFile_, MAP_FAILED);
  }
  void TearDown() override {
    munmap(page_, 4096);
    munmap(beyondFile_, 4096);
  }

  // The empty file and the link's target live here, apart from reports_, so that a listing of
  // reports_ shows reports alone.
  testsupport::TempDir scratch_;
  testsupport::TempDir reports_;
  void* page_ = nullptr;
  void* beyondFile_ = nullptr;
};

TEST_F(CrashGuardTest, WritesAPrivateReportAndDiesOfTheSameSignal) {
  struct Case {
    const char* name;
    int signal;
    std::function<void()> crash;
    // Null where the test has no address to compare; the check of that line is then skipped.
    void* faultAddress;
  } cases[] = {
      {"SIGSEGV", SIGSEGV, [&] { (void)*static_cast<volatile char*>(page_); }, page_},
      {"SIGBUS", SIGBUS, [&] { (void)*static_cast<volatile char*>(beyondFile_); }, beyondFile_},
      {"SIGFPE", SIGFPE, [] { raise(SIGFPE); }, nullptr},
      {"SIGILL", SIGILL, [] { __builtin_trap(); }, nullptr},
      {"SIGABRT", SIGABRT, [] { abort(); }, nullptr},
      {"SIGSEGV", SIGSEGV, [] { recurseUntilTheStackOverflows(0); }, nullptr},  // stack overflow: needs the alternate stack
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    // The child inherits both mappings at the same addresses, so the parent can look for its own
    // pointers in the report.
    int status = crashInChild(folder.str(), c.crash);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    // The guard has to let the signal take its course after reporting; a plain exit would hide the
    // cause from the parent.
    EXPECT_EQ(WTERMSIG(status), c.signal);

    auto files = filesIn(folder.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(isTimedReportName(files[0].filename().string())) << files[0];
    struct stat st {};
    ASSERT_EQ(stat(files[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    std::string report = testsupport::readFile(files[0]);
    EXPECT_NE(report.find(std::string("signal: ") + c.name + " (" + std::to_string(c.signal) + ")"), std::string::npos)
        << report;
    if (c.faultAddress) {
      char expected[64];
      snprintf(expected, sizeof(expected), "fault address: %p\n", c.faultAddress);
      EXPECT_NE(report.find(expected), std::string::npos) << report;
    }
    size_t trace = report.find("back trace:\n");
    ASSERT_NE(trace, std::string::npos) << report;
    // 12 is the length of the "back trace:" line with its newline. The closing line has 14
    // characters, so it cannot reach the further 20 on its own.
    EXPECT_GT(report.size(), trace + 12 + 20) << "no frames:\n" << report;  // at least one frame line
    EXPECT_NE(report.find("end of report\n"), std::string::npos) << report;
  }
}

TEST_F(CrashGuardTest, NeverWritesThroughAnExistingFileOrLink) {
  // The fixed name is taken by a link to a file of someone else: the report goes beside it.
  testsupport::writeFile(scratch_.path() / "victim", "keep");
  fs::create_symlink(scratch_.path() / "victim", reports_.path() / "crash_.txt");
  // The second choice of name is taken too, which pushes the report on to crash__2.txt.
  testsupport::writeFile(reports_.path() / "crash__1.txt", "older report");
  int status = crashInChild(
      reports_.str(), [] {
        umask(0777);  // the report must still be readable and writable by its owner
        abort();
      },
      false);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(testsupport::readFile(scratch_.path() / "victim"), "keep");
  EXPECT_EQ(testsupport::readFile(reports_.path() / "crash__1.txt"), "older report");
  fs::path report = reports_.path() / "crash__2.txt";
  EXPECT_NE(testsupport::readFile(report).find("signal: SIGABRT (6)"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(report.c_str(), &st), 0);
  // With the umask of 0777, a mode of 0600 asked for at creation would end up as 0; the mode must
  // therefore be set regardless of the umask.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(CrashGuardTest, UninstallPutsBackTheFormerHandler) {
  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction own {};
    own.sa_handler = [](int) { _exit(42); };
    // Set before the guard goes in, so that there is a former handler to put back. Exit code 42
    // proves that it ran: the default action would end the child by SIGFPE.
    sigaction(SIGFPE, &own, nullptr);
    platform::setCrashReportName({reports_.str(), "crash_", ".txt", true});
    if (!platform::installCrashGuard() || !platform::isCrashGuardInstalled()) _exit(91);
    platform::uninstallCrashGuard();
    if (platform::isCrashGuardInstalled()) _exit(93);
    raise(SIGFPE);
    _exit(92);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_TRUE(filesIn(reports_.path()).empty());
}

TEST_F(CrashGuardTest, WritesAReportOnRequest) {
  // The slash at the end of the folder must not change where the report goes, which the comparison
  // of parent_path below confirms.
  ASSERT_TRUE(platform::setCrashReportName({reports_.str() + "/", "VL_1.2.3.4_", ".dmp", true}));
  time_t before = time(nullptr);
  std::string path = platform::writeCrashReport("unhandled failure in convertData");
  time_t after = time(nullptr);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fs::path(path).parent_path(), reports_.path());
  std::string name = fs::path(path).filename().string();
  // The name holds the UTC time of the report.
  bool timeMatches = false;
  // The clock may tick during the call, so each second from before to after is accepted: with 09
  // and 10 as the two readings, either name is right.
  for (time_t t = before; t <= after; ++t) {
    struct tm utc {};
    gmtime_r(&t, &utc);
    char expected[64];
    strftime(expected, sizeof(expected), "VL_1.2.3.4_%Y%m%d_%H%M%S.dmp", &utc);
    timeMatches |= name == expected;
  }
  EXPECT_TRUE(timeMatches) << name;
  std::string report = testsupport::readFile(path);
  EXPECT_NE(report.find("reason: unhandled failure in convertData\n"), std::string::npos) << report;
  // No signal was involved, so the report gives the reason and has no signal line.
  EXPECT_EQ(report.find("signal:"), std::string::npos);

  // A second report in the same second gets its own file.
  std::string second = platform::writeCrashReport("again");
  EXPECT_NE(second, path);
  EXPECT_FALSE(second.empty());

  // A missing folder is accepted here and shows only when a report is written, as an empty path. A
  // folder name of 5000 characters is refused at once.
  ASSERT_TRUE(platform::setCrashReportName({reports_.file("missing-folder"), "x", ".dmp", true}));
  EXPECT_EQ(platform::writeCrashReport("none"), "");
  EXPECT_FALSE(platform::setCrashReportName({std::string(5000, 'a'), "x", ".dmp", true}));
}

TEST(CrashReportTime, MatchesTheCalendar) {
  char out[32];
  platform::detail::formatUtcForFileName(1709622489, out);  // 5 March 2024 07:08:09 UTC
  EXPECT_STREQ(out, "20240305_070809");
  platform::detail::formatUtcForFileName(0, out);
  EXPECT_STREQ(out, "19700101_000000");
  platform::detail::formatUtcForFileName(951782400, out);  // leap day of a century leap year
  EXPECT_STREQ(out, "20000229_000000");

  // The seed differs from run to run and is shown with a failure, so that the failing times can be
  // produced again.
  unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int64_t> seconds(-2208988800LL, 253402300799LL);  // years 1900 to 9999
  for (int i = 0; i < 2000; ++i) {
    time_t t = static_cast<time_t>(seconds(random));
    struct tm utc {};
    gmtime_r(&t, &utc);
    char expected[32];
    snprintf(expected, sizeof(expected), "%d%02d%02d_%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
             utc.tm_hour, utc.tm_min, utc.tm_sec);
    // The returned length leaves out the final null: 15 for 20240305_070809.
    ASSERT_EQ(platform::detail::formatUtcForFileName(t, out), strlen(expected));
    ASSERT_STREQ(out, expected) << t;
  }
}

}  // namespace

}  // namespace CrashGuardTest

/*
 * Runs the launcher against a fake uninstaller copied into a temporary folder. Each test first
 * lays down what the fake shall do and log, then calls run(), or waitForUninstallLog() alone, and
 * looks at the result, the echoed text in `err`, the arguments the fake recorded and what is left
 * on disk. Waits go through a LauncherClock handed to the launcher, so long time-outs pass
 * quickly.
 */
#include "uninstall/UninstallLauncher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "uninstall/LauncherPaths.h"

namespace UninstallLauncherTest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs `factor` times faster than real time: the ten-second marker wait takes 100 ms.
class ScaledClock final : public uninstall::LauncherClock {
 public:
  explicit ScaledClock(double factor) : factor_(factor), start_(std::chrono::steady_clock::now()) {}
  // Elapsed time is multiplied here and sleeps are divided by the same factor, so both agree: at
  // factor 100 a sleep of 1 s lasts 10 ms, after which now() has moved on by at least 1 s. The
  // casts are needed because the double factor yields a duration counted in doubles.
  TimePoint now() const override {
    const auto real = std::chrono::steady_clock::now() - start_;
    return start_ + std::chrono::duration_cast<Duration>(real * factor_);
  }
  void sleepFor(Duration d) override {
    std::this_thread::sleep_for(std::chrono::duration_cast<Duration>(d / factor_));
  }

 private:
  double factor_;
  TimePoint start_;
};

// The real time, and every sleep asked of it counted (and not slept).
class CountingClock final : public uninstall::LauncherClock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleepFor(Duration) override { ++sleeps; }
  int sleeps = 0;
};

// Each test gets its own copy of the fake, so it may delete it or change its permissions without
// disturbing the others.
class UninstallLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app);
    fs::create_directories(tmp);
    fs::copy_file(KRNX_FAKE_UNINSTALLER, app + "/uninst.exe");
    launcher.setTempFolder(tmp);
  }

  // What the fake uninstaller does, and the log it writes (none when not given).
  void configure(const std::string& settings, const std::optional<std::string>& log) {
    // Settings are key=value lines, and "log" names its source by a path relative to the
    // application folder. With empty settings and a log the file begins with an empty line.
    std::string cfg = settings;
    if (log) {
      testsupport::writeFile(app + "/log.src", *log);
      cfg += "\nlog=log.src";
    }
    testsupport::writeFile(app + "/uninst.cfg", cfg + "\n");
  }

  // Each argument is stored with a NUL behind it, so blanks inside one cannot be mistaken for a
  // border: "/S\0/LOG\0" gives two arguments. Bytes after the last NUL are left out.
  std::vector<std::string> recordedArguments() const {
    const std::string bytes = testsupport::readFile(app + "/args.bin");
    std::vector<std::string> args;
    for (size_t begin = 0, end; (end = bytes.find('\0', begin)) != std::string::npos; begin = end + 1)
      args.push_back(bytes.substr(begin, end - begin));
    return args;
  }

  // Nothing of the run is left in the temporary folder.
  void expectTemporaryFolderEmpty() const { EXPECT_TRUE(testsupport::treeOf(tmp).empty()); }

  // The order of these members matters: `app` and `tmp` are built from `dir`, and the launcher is
  // given `err` and `clock`, which therefore have to be constructed before it and destroyed after
  // it.
  testsupport::TempDir dir;
  std::string app = dir.file("app");
  std::string tmp = dir.file("tmp");
  ScaledClock clock{100};
  std::ostringstream err;
  uninstall::UninstallLauncher launcher{err, clock};
};

TEST_F(UninstallLauncherTest, StartsTheUninstallerBesideItWithAnArgumentVector) {
  configure("exit=0", "done\r\n");
  // No file "Unwender" exists in this fixture; only the folder in the path is needed to find the
  // uninstaller.
  EXPECT_EQ(launcher.run(app + "/Unwender"), 0);
  const auto args = recordedArguments();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "/S");
  EXPECT_EQ(args[1], "/LOG");
  EXPECT_EQ(args[2], launcher.lastLogPath());
  // <temporary folder>/uninstall-XXXXXX/uninstall<time><clock>.log
  const std::string prefix = tmp + "/uninstall-";
  ASSERT_EQ(args[2].rfind(prefix, 0), 0u) << args[2];
  const std::string rest = args[2].substr(prefix.size());
  // Six characters of the unique folder name, the ten of "/uninstall" and the four of ".log" make
  // 20, so a longer rest holds at least one digit: "AbC123/uninstall1700.log" has 24 characters
  // and leaves four digits. Stopping here also keeps the unsigned subtractions below from wrapping
  // around.
  ASSERT_GT(rest.size(), 7u + 9u + 4u) << args[2];
  EXPECT_EQ(rest.substr(6, 10), "/uninstall") << args[2];
  const std::string digits = rest.substr(16, rest.size() - 16 - 4);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << args[2];
  EXPECT_EQ(rest.substr(rest.size() - 4), ".log") << args[2];
  EXPECT_EQ(err.str(), "done\n");
  expectTemporaryFolderEmpty();
}

TEST_F(UninstallLauncherTest, ALogPathWithBlanksStaysOneArgument) {
  tmp = dir.file("temp with blanks");
  fs::create_directories(tmp);
  // The folder is given with a trailing slash, yet the expected log path has just one slash there.
  launcher.setTempFolder(tmp + "/");
  configure("", "x\n");
  EXPECT_EQ(launcher.run(app + "/Unwender"), 0);
  const auto args = recordedArguments();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[2].rfind(tmp + "/uninstall-", 0), 0u) << args[2];
}

struct EchoCase {
  const char* name;
  const char* settings;
  std::optional<std::string> log;
  std::string echoed;
  int exitCode;
};

// Test names show the case, not the bytes of the record.
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

// Thirty lines of a little over 100000 bytes, about 3 MB in all. The number at the end of each
// line reveals a lost, doubled or misplaced one.
std::string longLog(const char* lineEnd) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += std::string(100000, 'L') + std::to_string(i) + lineEnd;
  return text;
}

// Only a CR directly before LF is dropped, and a last line without an end gets one, but an empty
// log prints nothing. A missing log turns success into -1, whereas a missing marker does not; a
// failing uninstaller gives -1 whatever its own code, so "exit=3" is not passed on.
const EchoCase kEchoCases[] = {
    {"CrLfLines", "", "Entferne Dateien\r\nFertig\r\n", "Entferne Dateien\nFertig\n", 0},
    {"LastLineWithoutEnd", "", "eins\r\nzwei", "eins\nzwei\n", 0},
    {"EmptyLines", "", "\r\n\nx\n", "\n\nx\n", 0},
    {"LoneCrStays", "", "a\rb\n", "a\rb\n", 0},
    {"BytesAsTheyAre", "", "\xE4\xF6\xFC\r\n", "\xE4\xF6\xFC\n", 0},
    {"EmptyLog", "", "", "", 0},
    {"LongLog", "", longLog("\r\n"), longLog("\n"), 0},
    {"UninstallerFailed", "exit=3", "Fehler\r\n", "Fehler\n", -1},
    {"NoLog", "", std::nullopt, "", -1},
    {"NoLogAndFailed", "exit=1", std::nullopt, "", -1},
    {"MarkerLate", "marker=late\nlate=10", "spaet\r\n", "spaet\n", 0},
    {"MarkerNever", "marker=never", "ohne Marker\r\n", "ohne Marker\n", 0},
};

class LogEchoTest : public UninstallLauncherTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(LogEchoTest, EchoesTheLogAndEndsWithTheOutcome) {
  const EchoCase& c = GetParam();
  configure(c.settings, c.log);
  EXPECT_EQ(launcher.run(app + "/Unwender"), c.exitCode);
  EXPECT_EQ(err.str(), c.echoed);
  // The path stays readable after the run, which lets the test check that both the log and its
  // marker were deleted.
  EXPECT_FALSE(fs::exists(launcher.lastLogPath()));
  EXPECT_FALSE(fs::exists(uninstall::readyFileName(launcher.lastLogPath())));
  expectTemporaryFolderEmpty();
}

INSTANTIATE_TEST_SUITE_P(Logs, LogEchoTest, ::testing::ValuesIn(kEchoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UninstallLauncherTest, AMissingMarkerIsAwaitedTenSecondsOfTheClock) {
  const std::string log = dir.file("unmarked.log");
  testsupport::writeFile(log, "x\n");
  const auto start = clock.now();
  // The result is true although no marker ever came: after the wait the log is echoed as it
  // stands.
  EXPECT_TRUE(launcher.waitForUninstallLog(log));
  const auto waited = clock.now() - start;
  EXPECT_GE(waited, 10s);
  // Ten minutes of this clock are 6 s of real time, which leaves room for a slow machine.
  EXPECT_LT(waited, 10min);  // ended by the wait, not by anything else
  EXPECT_EQ(err.str(), "x\n");
}

TEST_F(UninstallLauncherTest, AMarkerAlreadyThereEndsTheWaitAtOnce) {
  const std::string log = dir.file("direct.log");
  testsupport::writeFile(log, "a\r\n");
  testsupport::writeFile(uninstall::readyFileName(log), "");
  CountingClock counting;
  std::ostringstream out;
  // A launcher of its own, since the fixture's one is bound to the scaled clock.
  uninstall::UninstallLauncher direct(out, counting);
  EXPECT_TRUE(direct.waitForUninstallLog(log));
  EXPECT_EQ(counting.sleeps, 0);
  EXPECT_EQ(out.str(), "a\n");
  // The wait itself removes log and marker; run() is not involved here.
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(uninstall::readyFileName(log)));
}

// A log name that is a link is not followed: nothing it points to is echoed or deleted.
TEST_F(UninstallLauncherTest, ALinkInPlaceOfTheLogIsRefused) {
  const std::string target = dir.file("secret");
  testsupport::writeFile(target, "not for the console\n");
  const std::string log = dir.file("linked.log");
  fs::create_symlink(target, log);
  // With the marker in place there is nothing left to wait for, so the false result comes from the
  // link and not from a time-out.
  testsupport::writeFile(uninstall::readyFileName(log), "");
  EXPECT_FALSE(launcher.waitForUninstallLog(log));
  EXPECT_EQ(err.str(), "");
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(UninstallLauncherTest, AHangingUninstallerIsStoppedAtItsTimeOut) {
  configure("hang=1", "begonnen\r\n");
  launcher.setUninstallerTimeout(200s);  // 2 s at this clock: time enough to write the log
  EXPECT_EQ(launcher.run(app + "/Unwender"), -1);
  // The stop is reported first, and what the uninstaller had logged until then is still echoed.
  EXPECT_EQ(err.str(), app + "/uninst.exe did not finish in time and was stopped\nbegonnen\n");
  expectTemporaryFolderEmpty();
}

TEST_F(UninstallLauncherTest, AMissingUninstallerIsReportedAndNothingElseHappens) {
  fs::remove(app + "/uninst.exe");
  EXPECT_EQ(launcher.run(app + "/Unwender"), -1);
  EXPECT_EQ(err.str(), app + "/uninst.exe konnte nicht gefunden werden!!\n");
  expectTemporaryFolderEmpty();
}

TEST_F(UninstallLauncherTest, AnUninstallerThatCannotStartIsReported) {
  // The file is there but has no execute bit, so the failure comes from the start and not from the
  // search. Even root may not execute a file without any such bit.
  fs::permissions(app + "/uninst.exe", fs::perms::owner_read | fs::perms::owner_write);
  configure("", "x\n");
  EXPECT_EQ(launcher.run(app + "/Unwender"), -1);
  EXPECT_EQ(err.str(), app + "/uninst.exe could not be started: Permission denied\n");
  expectTemporaryFolderEmpty();
}

TEST_F(UninstallLauncherTest, AnUnusableTemporaryFolderIsReported) {
  configure("", "x\n");
  launcher.setTempFolder(dir.file("no/such/folder"));
  EXPECT_EQ(launcher.run(app + "/Unwender"), -1);
  // Only the beginning is compared, because the text after the colon is the reason for the
  // failure. The slash behind the folder was added by the launcher.
  EXPECT_EQ(err.str().rfind("No private folder for the uninstall log in " + dir.file("no/such/folder") + "/: ", 0), 0u)
      << err.str();
  // Without a folder for the log the uninstaller is not started at all, otherwise it would have
  // recorded its arguments.
  EXPECT_FALSE(fs::exists(app + "/args.bin"));
}

// Started by a bare name, the launcher was found through PATH: it looks beside its own
// executable, not in the current folder.
TEST_F(UninstallLauncherTest, ABareProgramNameLooksBesideTheExecutable) {
  configure("", "bare\n");
  launcher.setOwnExecutable(app + "/Unwender");
  EXPECT_EQ(launcher.run("Unwender"), 0);
  EXPECT_EQ(err.str(), "bare\n");
}

}  // namespace

}  // namespace UninstallLauncherTest

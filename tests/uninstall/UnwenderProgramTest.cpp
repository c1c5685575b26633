/*
 * Runs the built launcher program through a shell beside a fake uninstaller and checks its exit
 * status and both output streams. Here the program path, the temporary folder and the search
 * through PATH come from a real process environment, and time is not scaled.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace UnwenderProgramTest {

namespace fs = std::filesystem;

namespace {

// The program as a user runs it: copied beside a fake uninstaller, with its own temporary
// folder, standard output and error kept apart.
class UnwenderProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app);
    fs::create_directories(tmp);
    fs::copy_file(KRNX_UNWENDER, app + "/Unwender");
    fs::copy_file(KRNX_FAKE_UNINSTALLER, app + "/uninst.exe");
  }

  // The command is inserted unquoted, so callers quote their own paths and may put an assignment
  // such as PATH= in front. Changing into `dir` first is what makes "./app/Unwender" resolve.
  int run(const std::string& command) {
    return testsupport::runCommand("cd '" + dir.str() + "' && TMPDIR='" + tmp + "' " + command + " >'" +
                                   dir.file("out") + "' 2>'" + dir.file("err") + "'");
  }
  std::string out() const { return testsupport::readFile(dir.file("out")); }
  std::string err() const { return testsupport::readFile(dir.file("err")); }

  testsupport::TempDir dir;
  std::string app = dir.file("app");
  std::string tmp = dir.file("tmp");
};

TEST_F(UnwenderProgramTest, EchoesTheLogOnStandardErrorOnly) {
  testsupport::writeFile(app + "/log.src", "Deinstallation\r\nabgeschlossen\r\n");
  testsupport::writeFile(app + "/uninst.cfg", "log=log.src\n");
  EXPECT_EQ(run("'" + app + "/Unwender'"), 0);
  EXPECT_EQ(err(), "Deinstallation\nabgeschlossen\n");
  EXPECT_EQ(out(), "");
  EXPECT_TRUE(testsupport::treeOf(tmp).empty());
}

TEST_F(UnwenderProgramTest, ExitCodeMinusOneWhenTheUninstallerFails) {
  testsupport::writeFile(app + "/log.src", "Fehler\n");
  testsupport::writeFile(app + "/uninst.cfg", "log=log.src\nexit=2\n");
  // An exit status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EQ(run("'" + app + "/Unwender'"), 255);
  EXPECT_EQ(err(), "Fehler\n");
}

TEST_F(UnwenderProgramTest, AMissingUninstallerIsNamed) {
  fs::remove(app + "/uninst.exe");
  EXPECT_EQ(run("./app/Unwender"), 255);
  // The message repeats the folder as it was typed, not as an absolute path.
  EXPECT_EQ(err(), "./app/uninst.exe konnte nicht gefunden werden!!\n");
  EXPECT_EQ(out(), "");
}

TEST_F(UnwenderProgramTest, FoundThroughPathItStillUsesTheUninstallerBesideIt) {
  testsupport::writeFile(app + "/log.src", "ok\n");
  testsupport::writeFile(app + "/uninst.cfg", "log=log.src\n");
  // A decoy in the current folder must not run.
  fs::copy_file(KRNX_FAKE_UNINSTALLER, dir.file("uninst.exe"));
  // The shell expands the old PATH behind the application folder, so other programs are still
  // found.
  EXPECT_EQ(run("PATH='" + app + "':\"$PATH\" Unwender"), 0);
  EXPECT_EQ(err(), "ok\n");
  // The place of args.bin tells which of the two copies ran.
  EXPECT_FALSE(fs::exists(dir.file("args.bin")));
  EXPECT_TRUE(fs::exists(app + "/args.bin"));
}

}  // namespace

}  // namespace UnwenderProgramTest

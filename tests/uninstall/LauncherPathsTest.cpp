/*
 * Checks the path helpers of the uninstall launcher: a suffix test, the folder part of a path, the
 * names built from a folder or a log, and the existence test. The first two run from tables of
 * inputs and expected results, the last works on a temporary folder of its own.
 */
#include "uninstall/LauncherPaths.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"

namespace {

// An empty suffix ends even an empty text, and a suffix longer than its text gives false.
TEST(LauncherPaths, EndsWithNoCase) {
  const struct {
    const char* text;
    const char* suffix;
    bool expected;
  } cases[] = {
      {"C:\\Tools\\", "\\", true}, {"a/b/", "/", true}, {"UNINST.EXE", "uninst.exe", true},
      {"x.Log", ".LOG", true},     {"", "", true},       {"ab", "abc", false},
      {"abc", "ab", false},        {"\xC4", "\xE4", false},  // only ASCII letters change case
  };
  for (const auto& c : cases) EXPECT_EQ(uninstall::endsWithNoCase(c.text, c.suffix), c.expected) << c.text;
}

TEST(LauncherPaths, DirectoryOfPath) {
  const struct {
    const char* path;
    bool found;
    const char* folder;
  } cases[] = {
      {"/opt/product/Unwender", true, "/opt/product"},
      {"/opt/product/", true, "/opt"},  // one trailing separator is dropped first
      {"./Unwender", true, "."},
      {"C:\\Program Files\\Product\\Unwender.exe", true, "C:\\Program Files\\Product"},
      {"C:\\Unwender.exe", true, "C:"},
      {"mixed\\a/b\\Unwender", true, "mixed\\a/b"},
      {"/Unwender", true, "/"},  // the root folder
      {"Unwender", false, "untouched"},
      {"", false, "untouched"},
  };
  for (const auto& c : cases) {
    // The preset value shows that a failed call leaves its output alone: for "Unwender" the result
    // is false and the folder still reads "untouched".
    std::string folder = "untouched";
    EXPECT_EQ(uninstall::getDirectoryOfPath(c.path, folder), c.found) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
  }
}

TEST(LauncherPaths, UninstallerAndMarkerNames) {
  EXPECT_EQ(uninstall::uninstallerPath("/opt/product"), "/opt/product/uninst.exe");
  // The root already ends in a separator and gets no second one, while an empty folder gives a
  // bare name, since "/uninst.exe" would point into the root.
  EXPECT_EQ(uninstall::uninstallerPath("/"), "/uninst.exe");
  EXPECT_EQ(uninstall::uninstallerPath("C:"), "C:/uninst.exe");
  EXPECT_EQ(uninstall::uninstallerPath(""), "uninst.exe");
  EXPECT_EQ(uninstall::readyFileName("/tmp/x/uninstall17000000001234.log"), "/tmp/x/uninstall17000000001234.log.ready");
}

TEST(LauncherPaths, FileExistsTakesFilesAndFoldersWithOrWithoutTrailingSeparator) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("f"), "x");
  EXPECT_TRUE(uninstall::fileExists(dir.file("f")));
  EXPECT_TRUE(uninstall::fileExists(dir.str()));
  EXPECT_TRUE(uninstall::fileExists(dir.str() + "/"));
  EXPECT_TRUE(uninstall::fileExists(dir.str() + "\\"));
  EXPECT_FALSE(uninstall::fileExists(dir.file("missing")));
  EXPECT_FALSE(uninstall::fileExists(""));
}

}  // namespace

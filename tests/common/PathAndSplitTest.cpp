/*
 * Checks the small path helpers and CommonFunc::splitString with tables of inputs and expected
 * results, and the file queries against a real temporary folder. The separator helpers change
 * their argument in place, so each case works on a copy.
 */
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(AppendPathSeparator, AddsSlashOnlyWhenMissing) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", "/"}, {"/data", "/data/"}, {"/data/", "/data/"}, {"C:\\data\\", "C:\\data\\"}, {"a", "a/"}};
  for (auto& c : cases) {
    std::string p = c.in;
    appendPathSeparator(p);
    EXPECT_EQ(p, c.out) << c.in;
  }
}

// Both "/" and "\" count as separators. A path of one character stays, so the root is never
// emptied, and "a//" loses just one slash.
TEST(RemoveTrailingSeparator, RemovesOneCharacterOfLongerPaths) {
  struct Case {
    std::string in, out;
  } cases[] = {{"/", "/"}, {"\\", "\\"}, {"a//", "a/"}, {"/data\\", "/data"}, {"abc", "abc"}};
  for (auto& c : cases) {
    std::string p = c.in;
    removeTrailingSeparator(p);
    EXPECT_EQ(p, c.out) << c.in;
  }
}

TEST(StatPath, ReportsFilesAndFoldersWithOrWithoutTrailingSeparator) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.path() / "f.txt", "x");
  // Starts as true so that the check on the file proves statPath writes false.
  bool folder = true;
  EXPECT_TRUE(statPath(dir.file("f.txt"), &folder));
  EXPECT_FALSE(folder);
  EXPECT_TRUE(statPath(dir.str() + "/", &folder));
  EXPECT_TRUE(folder);
  EXPECT_TRUE(fileExists(dir.str() + "/", &folder));
  EXPECT_TRUE(folder);
  EXPECT_FALSE(statPath(dir.file("missing")));
  EXPECT_FALSE(fileExists(dir.file("missing")));
  EXPECT_TRUE(statPath("/"));
}

TEST(SplitString, PiecesInOrder) {
  using V = std::vector<std::string>;
  // With whole set, delim is one separator; otherwise each of its characters separates, so "a::b"
  // gains an empty middle piece. An empty piece at the end is dropped.
  struct Case {
    std::string text, delim;
    bool whole;
    V out;
  } cases[] = {
      {"a,,b,", ",", false, {"a", "", "b"}},
      {",a", ",", false, {"", "a"}},
      {"", ",", false, {}},
      {"a::b", "::", true, {"a", "b"}},
      {"a::b", "::", false, {"a", "", "b"}},
      {"a/b\\c", "/\\", false, {"a", "b", "c"}},
      {"abc", "", false, {"abc"}},
  };
  for (auto& c : cases) EXPECT_EQ(CommonFunc::splitString(c.text, c.delim, c.whole), c.out) << c.text;
}

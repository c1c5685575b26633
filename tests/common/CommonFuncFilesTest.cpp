/*
 * Runs the file, folder, path and disk-space helpers of CommonFunc against the real file system.
 * Tests that touch the disk work inside a TempDir, and the FolderTree fixture gives the listing,
 * removal and copy tests a fresh tree each time. Results are mostly checked through direct system
 * calls, std::filesystem or the readFile helper, so that a CommonFunc helper isn't judged by its
 * own answer. Some tests change state of the whole process, such as the working directory, log
 * listeners or file-size limit, and restore or clear it before the checks that follow. Cases that
 * rest on permission bits are skipped for root.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <wx/string.h>

#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "messages/core/QdSimpleException.h"
#include "platform/Clock.h"
#include "support/ScopedEnv.h"
#include "support/SmallChunkBuffer.h"
#include "support/TempDir.h"

namespace CommonFuncFilesTest {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::SmallChunkBuffer;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Counts sleeps instead of sleeping.
class CountingClock : public platform::Clock {
 public:
  TimePoint now() const override { return TimePoint{}; }
  std::chrono::system_clock::time_point systemNow() const override { return {}; }
  // Returns at once and only records the request, so a retry test can check both the number of
  // pauses and their sum without taking real time. The counters have no lock, so the sleeping code
  // must run on one thread.
  void sleepFor(Duration d) override {
    ++sleeps;
    slept += d;
  }
  Duration toRealDuration(Duration) const override { return Duration::zero(); }
  int sleeps = 0;
  Duration slept{};
};

// Builds repeatable content whose first bytes are 0, 131 and 6. The i / 251 term shifts the
// sequence, so bytes 256 apart always differ and a lost, doubled or swapped block shows up in a
// comparison.
std::string patterned(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return s;
}

// Drops the order of the listing, so the tests don't depend on the order in which the file system
// returns entries. Two entries with the same name would also fold into one.
std::set<std::string> names(const std::vector<DirectoryEntry>& entries) {
  std::set<std::string> out;
  for (const auto& e : entries) out.insert(e.name);
  return out;
}

// Root passes permission checks whatever the mode bits say, so tests that expect a refusal must
// ask this first. It is the effective user id that counts for file access.
bool runningAsRoot() { return geteuid() == 0; }

// ---- existence and properties

TEST(CommonFuncFiles, PathExistsTellsFilesFromFoldersAndIgnoresOneTrailingSeparator) {
  TempDir dir;
  writeFile(dir.path() / "f.txt", "abc");
  struct Case {
    std::string path;
    bool exists, folder;
  } cases[] = {
      {dir.str(), true, true},          {dir.str() + "/", true, true},       {dir.str() + "\\", true, true},
      {dir.file("f.txt"), true, false}, {dir.file("missing"), false, false}, {"/", true, true},
  };
  for (const auto& c : cases) {
    // Starts the flag at the opposite of the expected value. For an existing path it must flip, so
    // a missing write can't pass by luck; for a missing path it must still hold this start value.
    bool folder = !c.folder;
    EXPECT_EQ(CommonFunc::pathExists(c.path, &folder), c.exists) << c.path;
    if (c.exists)
      EXPECT_EQ(folder, c.folder) << c.path;
    else
      EXPECT_EQ(folder, !c.folder) << "flag must stay untouched: " << c.path;
  }
  EXPECT_FALSE(CommonFunc::fileOrFolderExists(""));
  EXPECT_TRUE(CommonFunc::fileOrFolderExists(dir.file("f.txt")));
  EXPECT_FALSE(CommonFunc::fileOrFolderExists(dir.file("missing")));
}

TEST(CommonFuncFiles, FileSizesAreSixtyFourBit) {
  TempDir dir;
  writeFile(dir.path() / "small", "12345");
  EXPECT_EQ(CommonFunc::getFileSize(dir.file("small")), 5);
  // A missing file reports 0 and no negative error value, so a size of 0 doesn't prove that the
  // file is there.
  EXPECT_EQ(CommonFunc::getFileSize(dir.file("missing")), 0);

  // A sparse file beyond 4 GiB takes no room but shows whether sizes are cut to 32 bits.
  const uint64_t big = (uint64_t{5} << 30) + 7;
  std::error_code ec;
  { std::ofstream(dir.file("big")); }
  // The stream above has already closed its empty file, which resize_file needs to exist. The
  // error code lets a file system that refuses this size skip the test and not fail it.
  fs::resize_file(dir.file("big"), big, ec);
  if (ec) GTEST_SKIP() << "no sparse file: " << ec.message();
  // The size is 5 * 2^30 + 7 = 5368709127. Cut to 32 bits it would read 1073741831, which no
  // longer matches.
  EXPECT_EQ(CommonFunc::getFileSize(dir.file("big")), static_cast<int64_t>(big));
  auto entries = CommonFunc::getDirectoryEntries(dir.str(), false, false);
  auto it = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name == "big"; });
  // Must be fatal, because the next line dereferences the iterator.
  ASSERT_NE(it, entries.end());
  EXPECT_EQ(it->size, big);
}

TEST(CommonFuncFiles, IsDirectoryWritableProbesAndCleansUp) {
  TempDir dir;
  EXPECT_TRUE(CommonFunc::isDirectoryWritable(dir.str()));
  EXPECT_TRUE(CommonFunc::getDirectoryEntries(dir.str(), false, false).empty()) << "probe file left behind";
  EXPECT_FALSE(CommonFunc::isDirectoryWritable(dir.file("missing")));

  fs::create_directory(dir.path() / "ro");
  // Replaces the whole mode with 0500: the folder can still be listed and entered, but no entry
  // can be created in it.
  fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  if (!runningAsRoot()) {
    EXPECT_FALSE(CommonFunc::isDirectoryWritable(dir.file("ro")));
  }
}

TEST(CommonFuncFiles, FreeDiskSpaceMatchesTheSystemRoughly) {
  TempDir dir;
  struct statvfs vfs {};
  ASSERT_EQ(statvfs(dir.str().c_str(), &vfs), 0);
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize and not of f_bsize.
  const double expected = static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
  const double got = static_cast<double>(CommonFunc::getFreeDiskSpace(dir.str()));
  // Other work on the machine changes the free space between the two queries.
  EXPECT_NEAR(got, expected, std::max(expected * 0.05, 256.0 * 1024 * 1024));

  // Where df is installed it gives a second, independent figure. With -B1 it counts in bytes, and
  // its avail column means the same space as f_bavail.
  if (testsupport::haveProgram("df")) {
    const std::string out = dir.file("df.txt");
    ASSERT_EQ(testsupport::runCommand("df -B1 --output=avail '" + dir.str() + "' > '" + out + "'"), 0);
    std::string text = readFile(out);
    // The first line of the output is a column header, so parsing starts after the first newline;
    // strtod skips padding before the number.
    const double avail = std::strtod(text.substr(text.find('\n') + 1).c_str(), nullptr);
    EXPECT_NEAR(got, avail, std::max(avail * 0.05, 256.0 * 1024 * 1024));
  }

  // The toolkit-string form takes its text as UTF-8.
  fs::create_directory(dir.path() / "Müll");
  const double viaWx = static_cast<double>(CommonFunc::getFreeDiskSpace(wxString::FromUTF8(dir.file("Müll"))));
  EXPECT_NEAR(viaWx, expected, std::max(expected * 0.05, 256.0 * 1024 * 1024));
}

TEST(CommonFuncFiles, FreeDiskSpaceOfMissingPathIsZeroAndFailingQueryThrows) {
  // Static storage lets the listener below use the vector without a capture. The contents survive
  // the test, so they must be cleared in case it runs again in the same process.
  static std::vector<std::string> lines;
  lines.clear();
  ClientLogHandler::addLogListener([](const char* line) { lines.emplace_back(line); });
  TempDir dir;
  EXPECT_EQ(CommonFunc::getFreeDiskSpace(dir.file("missing/deeper")), 0);
  // The existence test ignores one trailing separator; the query of "file/" then fails.
  writeFile(dir.path() / "f", "x");
  try {
    CommonFunc::getFreeDiskSpace(dir.file("f") + "/");
    ADD_FAILURE() << "no exception";
  } catch (const QdSimpleException& e) {
    EXPECT_STREQ(e.what(), "[CommonFunc] wxGetDiskSpace() failed.");
  }
  // Has to come before the fatal ASSERT below, which would leave the test and keep the listener in
  // place for later ones.
  ClientLogHandler::clearLogListeners();

  const std::string ending[] = {
      "][CommonFunc::getFreeDiskSpace] wxGetDiskSpace failed on path: " + dir.file("missing/deeper") +
          ". Path not available.",
      "][CommonFunc::getFreeDiskSpace] wxGetDiskSpace failed on path: " + dir.file("f") + "/"};
  // Fatal, since the loop indexes both entries. There is one line for each call above, in call
  // order: the missing path logs and returns 0, the failing query logs and throws.
  ASSERT_EQ(lines.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Only the fixed middle and the ending are compared, as the thread id between them differs
    // from run to run.
    EXPECT_NE(lines[i].find(" [ERROR][][][TID="), std::string::npos) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(ending[i])) << lines[i];
  }
}

// ---- names and paths

TEST(CommonFuncFiles, ParentDirectory) {
  // The parent is what stands before the last separator once a trailing one is ignored, so
  // "/data/logs/" and "/data/logs" both give "/data". "/name" succeeds with an empty parent, while
  // "name" fails; the return value, not the string, tells these apart.
  struct Case {
    std::string path;
    bool ok;
    std::string parent;
  } cases[] = {
      {"/data/logs/file.txt", true, "/data/logs"}, {"/data/logs/", true, "/data"}, {"/data/logs", true, "/data"},
      {"C:\\data\\x\\", true, "C:\\data"},        {"/name", true, ""},            {"name", false, ""},
      {"", false, ""},                            {"a/b\\c", true, "a/b"},
  };
  for (const auto& c : cases) {
    std::string parent = "untouched";
    EXPECT_EQ(CommonFunc::getParentDirectory(c.path, parent), c.ok) << c.path;
    EXPECT_EQ(parent, c.ok ? c.parent : "untouched") << c.path;
  }
}

TEST(CommonFuncFiles, NormalizePathAndCurrentDirectory) {
  const std::string cwd = CommonFunc::getCurrentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.back(), '/');
  EXPECT_EQ(cwd, fs::current_path().string() + "/");

  EXPECT_EQ(CommonFunc::normalizePath("/a/./b/../c"), "/a/c");
  EXPECT_EQ(CommonFunc::normalizePath("/a\\b\\..\\c"), "/a/c");
  // A relative path is resolved against the current directory. cwd already ends in a slash, so "y"
  // can be appended directly.
  EXPECT_EQ(CommonFunc::normalizePath("x/../y"), cwd + "y");
}

TEST(CommonFuncFiles, AppDataFolderEndsInSlash) {
  TempDir dir;
  testsupport::ScopedEnv appData("KRNX_APPDATA_DIR", dir.str());
  testsupport::ScopedEnv commonAppData("KRNX_COMMON_APPDATA_DIR", dir.str() + "/common/");
  // The first variable holds no trailing slash and the second does, yet both results must end in
  // exactly one.
  EXPECT_EQ(CommonFunc::getAppDataFolder(false), dir.str() + "/");
  EXPECT_EQ(CommonFunc::getAppDataFolder(true), dir.str() + "/common/");
  appData.set(std::nullopt);
  commonAppData.set(std::nullopt);
  EXPECT_EQ(CommonFunc::getAppDataFolder(true), "/var/lib/");
}

TEST(CommonFuncFiles, UniqueFileNamesAreNewClaimedAndCarryPrefixAndExtension) {
  TempDir dir;
  struct Case {
    std::string extension, ending;
  } cases[] = {{"txt", ".txt"}, {".txt", ".txt"}, {"", ""}};
  for (const auto& c : cases) {
    const std::string name = CommonFunc::getUniqueFileName(dir.str(), "rdb_", c.extension);
    EXPECT_EQ(name.rfind(dir.str() + "/rdb_", 0), 0u) << name;
    EXPECT_TRUE(name.ends_with(c.ending)) << name;
    // Catches a doubled dot when the extension is passed as ".txt" and the helper adds a dot of
    // its own.
    EXPECT_EQ(name.find(".."), std::string::npos) << name;
    struct stat st {};
    // lstat doesn't follow links, so a symbolic link under this name would fail the regular-file
    // check.
    ASSERT_EQ(lstat(name.c_str(), &st), 0) << "claimed name must exist: " << name;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }

  // Never an existing name, and every call a new one, also from several threads at once.
  std::set<std::string> before;
  // Listed with full paths because getUniqueFileName returns full paths; with bare names the
  // comparison below could never find a match.
  for (const auto& e : CommonFunc::getDirectoryEntries(dir.str(), true, false)) before.insert(e.name);
  std::vector<std::string> made(8 * 50);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Thread t writes only slots t * 50 to t * 50 + 49, for example 150 to 199 for thread 3, in
      // a vector that already has its full size. No lock is needed; t is captured by value because
      // the loop goes on changing it.
      for (int i = 0; i < 50; ++i) made[t * 50 + i] = CommonFunc::getUniqueFileName(dir.str(), "", "qdt");
    });
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(made.begin(), made.end());
  EXPECT_EQ(distinct.size(), made.size());
  for (const auto& n : made) EXPECT_EQ(before.count(n), 0u) << n;
}

TEST(CommonFuncFiles, UniqueFileNameInMissingFolderIsAFreeName) {
  TempDir dir;
  // Without the folder no file can be claimed, so two calls must differ through the generated name
  // alone. Neither the file nor the folder may appear as a side effect.
  const std::string a = CommonFunc::getUniqueFileName(dir.file("missing"), "p", "txt");
  const std::string b = CommonFunc::getUniqueFileName(dir.file("missing"), "p", "txt");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir.file("missing") + "/p", 0), 0u);
  EXPECT_FALSE(CommonFunc::fileOrFolderExists(a));
  EXPECT_FALSE(CommonFunc::fileOrFolderExists(dir.file("missing")));
}

// ---- folders

TEST(CommonFuncFiles, CreateDirectoriesAbsoluteRelativeAndMixedSeparators) {
  TempDir dir;
  EXPECT_TRUE(CommonFunc::createDirectories(dir.file("a/b/c")));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
  // Partly existing, with a backslash, a doubled separator and a trailing one.
  EXPECT_TRUE(CommonFunc::createDirectories(dir.file("a/b\\d//e/")));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/d/e"));
  // Colons are ordinary characters of a name here.
  EXPECT_TRUE(CommonFunc::createDirectories(dir.file("12:30/x")));
  EXPECT_TRUE(fs::is_directory(dir.path() / "12:30/x"));
  // A folder that already exists counts as success.
  EXPECT_TRUE(CommonFunc::createDirectories(dir.str()));

  const fs::path old = fs::current_path();
  // Moves the whole process, so the result is kept in a variable and the old directory restored
  // before anything is checked.
  fs::current_path(dir.path());
  const bool relative = CommonFunc::createDirectories("rel/one");
  fs::current_path(old);
  EXPECT_TRUE(relative);
  EXPECT_TRUE(fs::is_directory(dir.path() / "rel/one"));
}

TEST(CommonFuncFiles, CreateDirectoriesFailsOnAFileInTheWay) {
  TempDir dir;
  writeFile(dir.path() / "file", "x");
  EXPECT_FALSE(CommonFunc::createDirectories(dir.file("file")));
  EXPECT_FALSE(CommonFunc::createDirectories(dir.file("file/sub")));
  // /proc accepts no new folders, not even from root, so this failure needs no permission setup.
  EXPECT_FALSE(CommonFunc::createDirectories("/proc/krnx-no-such/sub"));
}

TEST(CommonFuncFiles, CreateDirectoriesFromManyThreadsAtOnce) {
  TempDir dir;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // Eight threads race to create the same four levels. A thread that finds a level just made
      // by another must treat it as success and go on.
      if (!CommonFunc::createDirectories(dir.file("x/y/z/w"))) ++failures;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
}

// Gives each test its own tree to alter freely; the TempDir member owns it on disk. root has no
// trailing separator, so tests can append the one they want to try.
class FolderTree : public ::testing::Test {
 protected:
  // root/top.txt, root/sub/a.bin, root/sub/inner/file.ext, root/empty/
  void SetUp() override {
    root = dir.file("root");
    // Nothing else creates root, sub or inner, so writeFile has to make missing parents. The
    // create_directory call below adds a single level and must therefore come after these writes.
    writeFile(dir.path() / "root/top.txt", "top");
    writeFile(dir.path() / "root/sub/a.bin", std::string(3000, 'a'));
    writeFile(dir.path() / "root/sub/inner/file.ext", "inner");
    fs::create_directory(dir.path() / "root/empty");
  }
  TempDir dir;
  std::string root;
};

TEST_F(FolderTree, ListingFlatWithAndWithoutPaths) {
  auto flat = CommonFunc::getDirectoryEntries(root, false, false);
  EXPECT_EQ(names(flat), (std::set<std::string>{"top.txt", "sub", "empty"}));
  for (const auto& e : flat) {
    EXPECT_EQ(e.isDirectory, e.name != "top.txt") << e.name;
    if (e.name == "top.txt") {
      struct stat st {};
      ASSERT_EQ(stat((root + "/top.txt").c_str(), &st), 0);
      EXPECT_EQ(e.size, 3u);
      EXPECT_EQ(e.lastWriteTime, st.st_mtime);
      EXPECT_EQ(e.lastAccessTime, st.st_atime);
      // struct stat holds no creation time to compare with, so only its bounds are checked: it is
      // set and not later than the last write.
      EXPECT_GT(e.creationTime, 0);
      EXPECT_LE(e.creationTime, e.lastWriteTime);
    }
  }
  EXPECT_EQ(names(CommonFunc::getDirectoryEntries(root, true, false)),
            (std::set<std::string>{root + "/top.txt", root + "/sub", root + "/empty"}));
  // A separator at the end of the folder, of either kind, must not be doubled or kept as a
  // backslash in the returned paths.
  for (const char* ending : {"/", "\\"}) {
    EXPECT_EQ(names(CommonFunc::getDirectoryEntries(root + ending, true, false)),
              (std::set<std::string>{root + "/top.txt", root + "/sub", root + "/empty"}))
        << ending;
  }
}

// Names are relative to the listed folder and joined with "/". Folders themselves are left out, so
// the empty one leaves no trace in the result.
TEST_F(FolderTree, ListingRecursiveHoldsFilesOnly) {
  EXPECT_EQ(names(CommonFunc::getDirectoryEntries(root, false, true)),
            (std::set<std::string>{"top.txt", "sub/a.bin", "sub/inner/file.ext"}));
  EXPECT_EQ(names(CommonFunc::getDirectoryEntries(root, true, true)),
            (std::set<std::string>{root + "/top.txt", root + "/sub/a.bin", root + "/sub/inner/file.ext"}));
  for (const auto& e : CommonFunc::getDirectoryEntries(root, false, true)) EXPECT_FALSE(e.isDirectory);
}

// An empty path, a missing folder, a plain file and a folder without entries give the same empty
// list, so a caller can't tell them apart by the result.
TEST_F(FolderTree, ListingOfNothingIsEmpty) {
  EXPECT_TRUE(CommonFunc::getDirectoryEntries("", false, false).empty());
  EXPECT_TRUE(CommonFunc::getDirectoryEntries(dir.file("missing"), true, true).empty());
  EXPECT_TRUE(CommonFunc::getDirectoryEntries(root + "/top.txt", false, false).empty());
  EXPECT_TRUE(CommonFunc::getDirectoryEntries(root + "/empty", false, true).empty());
}

TEST_F(FolderTree, LinkLoopsEndTheWalk) {
  // The target ".." is resolved from the folder that holds the link, so back leads to root.
  // Following it would yield names such as sub/back/top.txt, and so on without end.
  fs::create_directory_symlink("..", dir.path() / "root/sub/back");
  auto entries = CommonFunc::getDirectoryEntries(root, false, true);
  EXPECT_EQ(names(entries), (std::set<std::string>{"top.txt", "sub/a.bin", "sub/inner/file.ext"}));
}

TEST_F(FolderTree, RemoveRecursiveTakesEverything) {
  EXPECT_TRUE(CommonFunc::removeDirectoryRecursive(root + "/"));
  EXPECT_FALSE(fs::exists(root));
}

TEST_F(FolderTree, RemoveRecursiveOfNothingOrAFileDoesNothing) {
  // True means that no folder stays under this name, so a missing path succeeds, and so does a
  // file, which is left alone.
  EXPECT_TRUE(CommonFunc::removeDirectoryRecursive(dir.file("missing")));
  EXPECT_TRUE(CommonFunc::removeDirectoryRecursive(root + "/top.txt"));
  EXPECT_TRUE(fs::exists(root + "/top.txt"));
  // An empty path and the file-system root are refused. "//" needs its own case, since dropping
  // one trailing separator turns it into the root.
  EXPECT_FALSE(CommonFunc::removeDirectoryRecursive(""));
  EXPECT_FALSE(CommonFunc::removeDirectoryRecursive("/"));
  EXPECT_FALSE(CommonFunc::removeDirectoryRecursive("//"));
}

TEST_F(FolderTree, RemoveRecursiveNeverFollowsLinks) {
  writeFile(dir.path() / "outside/keep.txt", "keep");
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "root/sub/link");
  fs::create_symlink(dir.path() / "outside/keep.txt", dir.path() / "root/filelink");
  EXPECT_TRUE(CommonFunc::removeDirectoryRecursive(root));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(readFile(dir.path() / "outside/keep.txt"), "keep");

  // A link named as the folder itself goes; what it points to stays.
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "toplink");
  EXPECT_TRUE(CommonFunc::removeDirectoryRecursive(dir.file("toplink")));
  // symlink_status looks at the link itself. A plain exists(path) would follow it and answer for
  // the folder behind it, which is meant to stay.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "toplink")));
  EXPECT_EQ(readFile(dir.path() / "outside/keep.txt"), "keep");
}

TEST_F(FolderTree, RemoveRecursiveReportsAFolderThatStays) {
  if (runningAsRoot()) GTEST_SKIP() << "root may delete anything";
  // Deleting a file needs write permission on its folder, not on the file. With 0500 on inner,
  // file.ext stays, and so must inner, sub and root, while the rest can still go.
  fs::permissions(dir.path() / "root/sub/inner", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(CommonFunc::removeDirectoryRecursive(root));
  EXPECT_TRUE(fs::exists(root + "/sub/inner/file.ext"));
  EXPECT_FALSE(fs::exists(root + "/top.txt")) << "what could go, went";
}

TEST_F(FolderTree, RemoveDirectoriesTriesAll) {
  writeFile(dir.path() / "second/x", "x");
  // The empty path in the middle fails, yet the folder after it must still be removed; one failure
  // makes the whole result false.
  EXPECT_FALSE(CommonFunc::removeDirectories({root, "", dir.file("second")}));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_FALSE(fs::exists(dir.path() / "second"));
  EXPECT_TRUE(CommonFunc::removeDirectories({dir.file("missing")}));
}

TEST_F(FolderTree, CopyRecursiveCopiesTheTree) {
  // The target must exist beforehand, as the call with a missing target below fails. The contents
  // of root land directly in copy, not in copy/root.
  fs::create_directory(dir.path() / "copy");
  EXPECT_TRUE(CommonFunc::copyDirectoryRecursive(root + "\\", dir.file("copy")));
  EXPECT_EQ(readFile(dir.path() / "copy/top.txt"), "top");
  EXPECT_EQ(readFile(dir.path() / "copy/sub/a.bin"), std::string(3000, 'a'));
  EXPECT_EQ(readFile(dir.path() / "copy/sub/inner/file.ext"), "inner");
  EXPECT_TRUE(fs::is_directory(dir.path() / "copy/empty"));

  EXPECT_FALSE(CommonFunc::copyDirectoryRecursive(dir.file("missing"), dir.file("copy")));
  EXPECT_FALSE(CommonFunc::copyDirectoryRecursive(root, dir.file("missing")));
  EXPECT_FALSE(CommonFunc::copyDirectoryRecursive(root + "/top.txt", dir.file("copy")));
}

TEST_F(FolderTree, CopyIntoItsOwnSubFolderEnds) {
  // The target lies inside the source, so a walk that met its own output would copy it again and
  // again. The rest of sub is copied, but target itself must not reappear below target.
  fs::create_directory(dir.path() / "root/sub/target");
  EXPECT_TRUE(CommonFunc::copyDirectoryRecursive(root, root + "/sub/target"));
  EXPECT_EQ(readFile(dir.path() / "root/sub/target/top.txt"), "top");
  EXPECT_EQ(readFile(dir.path() / "root/sub/target/sub/inner/file.ext"), "inner");
  EXPECT_FALSE(fs::exists(dir.path() / "root/sub/target/sub/target"));
}

TEST_F(FolderTree, CopyRecursiveStopsAtTheFirstFailure) {
  if (runningAsRoot()) GTEST_SKIP() << "root may read anything";
  fs::create_directory(dir.path() / "copy");
  // Mode 0 stops even the owner from reading, so the copy fails whichever of the two files it
  // meets first.
  fs::permissions(dir.path() / "root/top.txt", fs::perms::none);
  fs::permissions(dir.path() / "root/sub/a.bin", fs::perms::none);
  EXPECT_FALSE(CommonFunc::copyDirectoryRecursive(root, dir.file("copy")));
}

// ---- files

TEST(CommonFuncFiles, CopyFileCases) {
  TempDir dir;
  const std::string big = patterned(10'000'000 + 3);  // just over one copy block
  // The second row puts 5 bytes over 29, so a target that isn't truncated would keep 24 old ones.
  // The last row ends exactly on a block boundary, where a final read that returns nothing must
  // not count as an error.
  struct Case {
    std::string content, oldTarget;
  } cases[] = {{"", ""}, {"short", "a much longer earlier content"}, {big, ""}, {patterned(10'000'000), ""}};
  for (const auto& c : cases) {
    writeFile(dir.path() / "src", c.content);
    writeFile(dir.path() / "dst", c.oldTarget);
    EXPECT_TRUE(CommonFunc::copyFile(dir.file("src"), dir.file("dst")));
    // With == inside EXPECT_TRUE, a mismatch prints the size and not ten million bytes.
    EXPECT_TRUE(readFile(dir.path() / "dst") == c.content) << c.content.size();
  }
  EXPECT_FALSE(CommonFunc::copyFile(dir.file("missing"), dir.file("dst2")));
  // A source that can't be opened must not leave an empty target behind, so the target may only be
  // created after the source is open.
  EXPECT_FALSE(fs::exists(dir.path() / "dst2"));
  EXPECT_FALSE(CommonFunc::copyFile(dir.str(), dir.file("dst2")));
  EXPECT_FALSE(CommonFunc::copyFile(dir.file("src"), dir.file("no/such/folder/dst")));
  // A copy onto itself keeps the bytes.
  writeFile(dir.path() / "self", "keep me");
  // "/./" spells the same file differently, so comparing the two path strings wouldn't notice it.
  // Opening the target with truncation would then wipe the source before it is read.
  EXPECT_TRUE(CommonFunc::copyFile(dir.file("self"), dir.str() + "/./self"));
  EXPECT_EQ(readFile(dir.path() / "self"), "keep me");
}

TEST(CommonFuncFiles, CopyFileToAFullDeviceFails) {
  TempDir dir;
  if (!fs::exists("/dev/full")) GTEST_SKIP();
  writeFile(dir.path() / "src", "some bytes");
  // /dev/full can be opened, but writes to it fail with "no space left". With buffered output the
  // error may first appear on flush or close, so those results count too.
  EXPECT_FALSE(CommonFunc::copyFile(dir.file("src"), "/dev/full"));
}

TEST(CommonFuncFiles, RenameWithRetries) {
  TempDir dir;
  CountingClock clock;
  // Declared after the clock, so it is destroyed first and doesn't outlive the clock it was given.
  platform::ScopedClock scoped(clock);

  writeFile(dir.path() / "a", "A");
  EXPECT_TRUE(CommonFunc::renameFileWithRetries(dir.file("a"), dir.file("b"), 3, 300));
  EXPECT_EQ(readFile(dir.path() / "b"), "A");
  EXPECT_EQ(clock.sleeps, 0);

  EXPECT_FALSE(CommonFunc::renameFileWithRetries(dir.file("missing"), dir.file("c"), 3, 300));
  EXPECT_EQ(clock.sleeps, 2) << "no pause after the last attempt";
  // Three attempts have two gaps of 300 ms between them, which makes 600 ms.
  EXPECT_EQ(clock.slept, std::chrono::milliseconds(600));

  clock.sleeps = 0;
  // Zero attempts means that nothing is tried: the result is false although b exists and c is
  // free.
  EXPECT_FALSE(CommonFunc::renameFileWithRetries(dir.file("b"), dir.file("c"), 0, 300));
  EXPECT_EQ(clock.sleeps, 0);
  EXPECT_TRUE(fs::exists(dir.path() / "b"));

  // An existing file of the new name is never replaced.
  writeFile(dir.path() / "taken", "T");
  // A plain POSIX rename would silently replace the target, so the helper has to refuse by itself.
  EXPECT_FALSE(CommonFunc::renameFileWithRetries(dir.file("b"), dir.file("taken"), 2, 10));
  EXPECT_EQ(readFile(dir.path() / "taken"), "T");
  EXPECT_EQ(readFile(dir.path() / "b"), "A");
}

TEST(CommonFuncFiles, ReadWholeFile) {
  TempDir dir;
  const std::string content = patterned(70'000);
  writeFile(dir.path() / "f", content);
  writeFile(dir.path() / "empty", "");

  std::vector<uint8_t> bytes;
  EXPECT_TRUE(CommonFunc::readFileToBuffer(dir.file("f"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
  std::string text = "old";
  EXPECT_TRUE(CommonFunc::readFileToString(dir.file("f"), text));
  EXPECT_EQ(text, content);

  // An empty file counts as a failure, like a missing one or a folder. The output arguments must
  // then keep what they held before.
  for (const std::string& bad : {dir.file("empty"), dir.file("missing"), dir.str()}) {
    std::vector<uint8_t> b{1, 2};
    std::string s = "keep";
    EXPECT_FALSE(CommonFunc::readFileToBuffer(bad, b)) << bad;
    EXPECT_FALSE(CommonFunc::readFileToString(bad, s)) << bad;
    EXPECT_EQ(b, (std::vector<uint8_t>{1, 2})) << bad;
    EXPECT_EQ(s, "keep") << bad;
  }
}

TEST(CommonFuncFiles, ReadFileIntoChunksKeepsOrder) {
  TempDir dir;
  const std::string content = patterned(1000);
  writeFile(dir.path() / "f", content);
  for (size_t capacity : {7u, 1000u, 4096u}) {
    SmallChunkBuffer cache(capacity);
    // Must be discarded by the read; otherwise it would show in both the joined content and the
    // chunk count.
    cache.add("stale");
    ASSERT_TRUE(CommonFunc::readFileToByteBuffer(dir.file("f"), cache)) << capacity;
    EXPECT_EQ(cache.joined(), content) << capacity;
    // Rounds up: 1000 bytes in chunks of 7 need (1000 + 6) / 7 = 143 chunks, the last with 6
    // bytes. Capacities of 1000 and 4096 need one.
    EXPECT_EQ(cache.getChunkCount(), (content.size() + capacity - 1) / capacity) << capacity;
  }
  SmallChunkBuffer cache(16);
  writeFile(dir.path() / "empty", "");
  EXPECT_FALSE(CommonFunc::readFileToByteBuffer(dir.file("empty"), cache));
  EXPECT_FALSE(CommonFunc::readFileToByteBuffer(dir.file("missing"), cache));
}

TEST(CommonFuncFiles, WriteTextFile) {
  TempDir dir;
  const std::string path = dir.file("new/folder/log.txt");
  // Neither new nor new/folder exists yet, so writeTextFile has to create them. The "\r\n" must
  // reach the file unchanged.
  EXPECT_TRUE(CommonFunc::writeTextFile("line1\r\n", path, false));
  EXPECT_TRUE(CommonFunc::writeTextFile("line2\n", path, true));
  EXPECT_EQ(readFile(path), "line1\r\nline2\n");
  EXPECT_TRUE(CommonFunc::writeTextFile("fresh", path, false));
  EXPECT_EQ(readFile(path), "fresh");

  // A bare name has no parent folder, and getParentDirectory reports failure for such a path too.
  // The write is refused and nothing appears in the current directory.
  EXPECT_FALSE(CommonFunc::writeTextFile("x", "bare-name.txt", false));
  EXPECT_FALSE(fs::exists("bare-name.txt"));
  writeFile(dir.path() / "file", "x");
  EXPECT_FALSE(CommonFunc::writeTextFile("x", dir.file("file/inside.txt"), false));
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(CommonFunc::writeTextFile("x", "/dev/full", false)) << "lost write";
  }
}

TEST(CommonFuncFiles, WriteBuffersToFile) {
  TempDir dir;
  SmallChunkBuffer cache(4);
  cache.add("abc");
  cache.add("");
  cache.add("defg");
  const std::string path = dir.file("out.bin");
  writeFile(path, "previous, longer content");
  EXPECT_TRUE(CommonFunc::writeBuffersToFile(cache, path));
  EXPECT_EQ(readFile(path), "abcdefg");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask can only be read by setting it, so it is put back at once. For that moment it is 0
  // for the whole process.
  const mode_t mask = umask(0);
  umask(mask);
  // With the common mask 022 this expects 0666 & ~022 = 0644, unlike the 0600 that
  // getUniqueFileName gives its files.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << "ordinary rights, not those of a scratch file";

  SmallChunkBuffer empty(4);
  EXPECT_TRUE(CommonFunc::writeBuffersToFile(empty, dir.file("empty.bin")));
  EXPECT_TRUE(fs::exists(dir.path() / "empty.bin"));
  EXPECT_EQ(fs::file_size(dir.path() / "empty.bin"), 0u);

  EXPECT_FALSE(CommonFunc::writeBuffersToFile(cache, dir.file("missing/out.bin")));
  fs::create_directory(dir.path() / "folder");
  EXPECT_FALSE(CommonFunc::writeBuffersToFile(cache, dir.file("folder")));
  EXPECT_EQ(names(CommonFunc::getDirectoryEntries(dir.str(), false, false)),
            (std::set<std::string>{"out.bin", "empty.bin", "folder"}))
      << "no scratch file may stay behind";
}

TEST(CommonFuncFiles, WriteBuffersToFileFailingMidwayLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("out.bin");
  writeFile(path, "old");
  SmallChunkBuffer cache(4096);
  cache.add(std::string(4096, 'x'));
  cache.add(std::string(4096, 'y'));

  // A file-size limit makes the second chunk's write fail as a full disk would.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
  // the write returns an error that the helper can handle.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The first chunk ends at byte 4096 and fits; the second would reach 8192 and has room for only
  // 904 bytes. Lowering just the soft limit allows it to be raised again without privileges.
  small.rlim_cur = 5000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = CommonFunc::writeBuffersToFile(cache, path);
  // Restored before the checks, because the limit applies to every file the process writes.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);

  EXPECT_FALSE(written);
  // The old content survives only if the new bytes go elsewhere first and replace the target once
  // they are complete.
  EXPECT_EQ(readFile(path), "old");
  EXPECT_EQ(names(CommonFunc::getDirectoryEntries(dir.str(), false, false)), (std::set<std::string>{"out.bin"}));
}

}  // namespace

}  // namespace CommonFuncFilesTest

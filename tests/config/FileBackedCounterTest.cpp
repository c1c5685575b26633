/*
 * Checks a counter that is held in memory and mirrored in a small text file after each change. The
 * tests read the file back beside the getter, covering creation, wrap-around, skipping of taken
 * numbers, reset, write errors and parallel use. Calls report an errno value with 0 for success,
 * and the value in memory moves on even when the file cannot be written.
 */
#include "config/FileBackedCounter.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace FileBackedCounterTest {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

TEST(FileBackedCounter, LoadsAndCreatesTheFile) {
  TempDir dir;
  const std::string path = dir.file("dataFileCnt.dat");
  // First pass without a file, second with an empty one; the constructor alone must bring both to
  // "0".
  for (bool empty : {false, true}) {
    if (empty) writeFile(path, "");
    FileBackedCounter counter(path);
    EXPECT_EQ(counter.get(), 0u);
    EXPECT_EQ(readFile(path), "0\n");
    fs::remove(path);
  }
  writeFile(path, "41\n");
  FileBackedCounter counter(path);
  EXPECT_EQ(counter.get(), 41u);
  EXPECT_EQ(counter.increment(), 42u);
  EXPECT_EQ(readFile(path), "42\n");
  // Text that is no number reads as 0 and is left as it is.
  writeFile(path, "abc");
  EXPECT_EQ(counter.load(path), 0);
  EXPECT_EQ(counter.get(), 0u);
  EXPECT_EQ(readFile(path), "abc");
  EXPECT_EQ(counter.getPath(), path);
}

TEST(FileBackedCounter, WrapsAfterTheLargestValue) {
  TempDir dir;
  const std::string path = dir.file("dataFileCnt.dat");
  FileBackedCounter counter(path);
  EXPECT_EQ(counter.set(99999), 0);
  EXPECT_EQ(counter.increment(), 0u);
  EXPECT_EQ(readFile(path), "0\n");
  // A value that is too large becomes 0 and is not reduced by a modulus, which would give 50000.
  EXPECT_EQ(counter.set(250000), 0);
  EXPECT_EQ(counter.get(), 0u);
  // Only the counter file is there: every rewrite went through a renamed temporary file.
  EXPECT_EQ(testsupport::treeOf(dir.path()), std::set<std::string>{"dataFileCnt.dat"});
}

// After a wrap the counter must not hand out the number of a data file that is still there.
TEST(FileBackedCounter, IncrementToFreeSkipsTakenNumbers) {
  TempDir dir;
  FileBackedCounter counter(dir.file("dataFileCnt.dat"));
  // From 99998 the search meets 99999, wraps to 0, then 1, all taken, and settles on 2.
  counter.set(99998);
  uint64_t value = 12345;
  const std::set<uint64_t> taken{99999, 0, 1};
  EXPECT_EQ(counter.incrementToFree([&](uint64_t n) { return taken.count(n) > 0; }, value), 0);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(readFile(dir.file("dataFileCnt.dat")), "2\n");
  value = 12345;
  // With every number taken the search ends with ENOSPC and leaves both the caller's variable and
  // the counter as they were.
  EXPECT_EQ(counter.incrementToFree([](uint64_t) { return true; }, value), ENOSPC);
  EXPECT_EQ(value, 12345u);
  EXPECT_EQ(counter.get(), 2u);
}

TEST(FileBackedCounter, ResetRemovesTheFile) {
  TempDir dir;
  const std::string path = dir.file("dataFileCnt.dat");
  FileBackedCounter counter(path);
  counter.set(5);
  EXPECT_EQ(counter.reset(), 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(counter.get(), 0u);
  // A second reset finds no file and still counts as success.
  EXPECT_EQ(counter.reset(), 0);
}

TEST(FileBackedCounter, WriteFailuresAreReportedAndTheValueStillAdvances) {
  TempDir dir;
  const std::string path = dir.file("missing/dataFileCnt.dat");
  FileBackedCounter counter(dir.file("dataFileCnt.dat"));
  EXPECT_EQ(counter.load(path), ENOENT);
  // The failed load has switched to the new path all the same, so this write fails as well, yet 3
  // is kept and the next increment gives 4.
  EXPECT_EQ(counter.set(3), ENOENT);
  int32_t result = 0;
  EXPECT_EQ(counter.increment(&result), 4u);
  EXPECT_EQ(result, ENOENT);
  EXPECT_EQ(counter.get(), 4u);
}

TEST(FileBackedCounter, ConcurrentIncrementsAreCountedOnce) {
  TempDir dir;
  const std::string path = dir.file("dataFileCnt.dat");
  FileBackedCounter counter(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) counter.increment();
    });
  for (auto& t : threads) t.join();
  // Four threads with 50 steps each; a lost update would leave less than 200. The file must end on
  // the same number, so writes may not overtake each other.
  EXPECT_EQ(counter.get(), 200u);
  EXPECT_EQ(readFile(path), "200\n");
}

}  // namespace
}  // namespace FileBackedCounterTest

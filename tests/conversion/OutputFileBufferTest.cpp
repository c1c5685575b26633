// OutputFileBuffer with the sync made while the file grows: a file of several steps is synced as
// it grows and keeps its bytes; a sync that fails there fails commit with the file named and
// leaves nothing, as a failed final sync does. After the rename the folder is synced; a failure
// there fails commit with the folder named and leaves nothing either.
#include "conversion/base/OutputFileBuffer.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSyncAhead.h"
#include "support/TempDir.h"

namespace outputfilebuffertest {

namespace fs = std::filesystem;

constexpr uint64_t kStep = 1 << 20;

// Bytes that differ from place to place, so that a piece at a wrong offset shows.
std::string noise(size_t size) {
  std::string bytes(size, '\0');
  uint32_t seed = 20261229;
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// Writes the bytes in pieces of the size a writer's records have.
void put(OutputFileBuffer& buffer, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size(); at += 1000)
    buffer.sputn(bytes.data() + at, static_cast<std::streamsize>(std::min<size_t>(1000, bytes.size() - at)));
}

// The syncs made while a file grows: each a real one, answered with `result` when that is set.
struct Syncs {
  std::function<int(int)> function(int result = 0) {
    return [this, result](int fd) {
      const int synced = ::fdatasync(fd) == 0 ? 0 : errno;
      std::lock_guard<std::mutex> lock(mutex);
      ++count;
      changed.notify_all();
      return result != 0 ? result : synced;
    };
  }
  // Waits (at most 10 s) for the first.
  bool waitForOne() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [this] { return count > 0; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
};

TEST(OutputFileBuffer, LargeFileIsSyncedAsItGrowsAndKeepsItsBytes) {
  testsupport::TempDir dir;
  Syncs syncs;
  OutputFileBuffer buffer(syncs.function(), kStep);
  const std::string bytes = noise(4 * kStep + 123);
  const std::string target = dir.file("large.bin");
  ASSERT_TRUE(buffer.open(target));
  put(buffer, bytes.substr(0, 2 * kStep));
  // Synced while it is still open.
  EXPECT_TRUE(syncs.waitForOne());
  put(buffer, bytes.substr(2 * kStep));
  ASSERT_TRUE(buffer.commit()) << buffer.errorText();
  EXPECT_EQ(testsupport::readFile(target), bytes);
  EXPECT_EQ(testsupport::treeOf(dir.path()).size(), 1u);
}

TEST(OutputFileBuffer, FailedSyncWhileGrowingFailsCommitAndLeavesNothing) {
  testsupport::TempDir dir;
  Syncs syncs;
  OutputFileBuffer buffer(syncs.function(EIO), kStep);
  const std::string target = dir.file("failed.bin");
  ASSERT_TRUE(buffer.open(target));
  put(buffer, noise(3 * kStep));
  ASSERT_TRUE(syncs.waitForOne());
  // The final sync of the same file succeeds: the failure is known only from the one before.
  EXPECT_FALSE(buffer.commit());
  const std::string& text = buffer.errorText();
  EXPECT_NE(text.find("sync"), std::string::npos) << text;
  EXPECT_NE(text.find(target), std::string::npos) << text;
  EXPECT_NE(text.find(std::strerror(EIO)), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// What the folder's sync saw when it was asked: the folder, and the files in it then.
struct FolderSyncs {
  std::function<int(const std::string&)> function(const testsupport::TempDir& dir, int result) {
    return [this, &dir, result](const std::string& folder) {
      folders.push_back(folder);
      filesThen = testsupport::treeOf(dir.path());
      return result;
    };
  }
  std::vector<std::string> folders;
  std::set<std::string> filesThen;
};

// The name is made durable once it is given: the folder's sync comes after the rename, once
// per file, for the folder the target is in.
TEST(OutputFileBuffer, CommitSyncsTheTargetsFolderAfterTheRename) {
  testsupport::TempDir dir;
  FolderSyncs syncs;
  OutputFileBuffer buffer({}, platform::FileSyncAhead::kStep, syncs.function(dir, 0));
  const std::string bytes = noise(5000);
  std::set<std::string> named;
  for (const char* name : {"first.asc", "second.asc"}) {
    ASSERT_TRUE(buffer.open(dir.file(name)));
    put(buffer, bytes);
    ASSERT_TRUE(buffer.commit()) << buffer.errorText();
    EXPECT_EQ(testsupport::readFile(dir.file(name)), bytes);
    // Asked when the file had its name and the temporary one was gone.
    named.insert(name);
    EXPECT_EQ(syncs.filesThen, named) << name;
  }
  EXPECT_EQ(syncs.folders, std::vector<std::string>(2, dir.path().string()));
  EXPECT_EQ(testsupport::treeOf(dir.path()), (std::set<std::string>{"first.asc", "second.asc"}));
}

// A name that may not outlast a crash is not a stored file: commit fails naming the folder and
// the file goes, so that no caller takes it for stored.
TEST(OutputFileBuffer, FailedFolderSyncFailsCommitNamingTheFolderAndLeavesNothing) {
  testsupport::TempDir dir;
  FolderSyncs syncs;
  OutputFileBuffer buffer({}, platform::FileSyncAhead::kStep, syncs.function(dir, EIO));
  const std::string target = dir.file("unsynced.asc");
  ASSERT_TRUE(buffer.open(target));
  put(buffer, noise(5000));
  EXPECT_FALSE(buffer.commit());
  const std::string& text = buffer.errorText();
  EXPECT_NE(text.find("sync folder \"" + dir.path().string() + "\""), std::string::npos) << text;
  EXPECT_NE(text.find(target), std::string::npos) << text;
  EXPECT_NE(text.find(std::strerror(EIO)), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace outputfilebuffertest

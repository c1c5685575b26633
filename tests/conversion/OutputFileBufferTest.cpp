// OutputFileBuffer with the sync made while the file grows: a file of several steps is synced as
// it grows and keeps its bytes; a sync that fails there fails commit with the file named and
// leaves nothing, as a failed final sync does. After the rename the folder is synced; a failure
// there fails commit with the folder named and leaves nothing either. Where asked, past the size
// from which the bytes are written behind, a file keeps the bytes a plain writer gives it
// (appends, fields replaced, seeks, flushes, text mode), and a disk that fills up there still
// fails commit.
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
#include "support/SmallDisk.h"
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

// A writer's calls and what a plain file would hold after them; the file written behind must hold
// the same, on either side of the size where writing behind starts and across it.
struct Model {
  OutputFileBuffer& buffer;
  std::string bytes;
  uint64_t at = 0;

  void put(const std::string& piece, bool text = false) {
    std::string stored;
    for (char c : piece) {
      if (text && c == '\n') stored += '\r';
      stored += c;
    }
    buffer.sputn(piece.data(), static_cast<std::streamsize>(piece.size()));
    store(stored);
  }
  void store(const std::string& stored) {
    if (bytes.size() < at + stored.size()) bytes.resize(at + stored.size(), '\0');
    bytes.replace(at, stored.size(), stored);
    at += stored.size();
  }
  void overwrite(uint64_t offset, const std::string& field) {
    ASSERT_TRUE(buffer.overwrite(offset, field.data(), field.size())) << buffer.errorText();
    bytes.replace(offset, field.size(), field);
  }
  void seek(uint64_t offset) {
    ASSERT_EQ(buffer.pubseekpos(static_cast<std::streamoff>(offset), std::ios_base::out), std::streampos(offset));
    at = offset;
  }
  void inPlace(const std::string& record) {
    char* room = buffer.room(record.size());
    ASSERT_NE(room, nullptr);
    std::memcpy(room, record.data(), record.size());
    buffer.commitRoom(record.size());
    store(record);
  }
};

TEST(OutputFileBuffer, FileWrittenBehindHoldsWhatAPlainWriterGivesIt) {
  constexpr uint64_t kFrom = OutputFileBuffer::kWriteBehindFrom;
  const std::string chunk = noise(5 * kFrom + 777);
  struct Case {
    const char* name;
    std::function<void(Model&)> calls;
  };
  const Case cases[] = {
      {"appends in records", [&](Model& m) {
         put(m.buffer, chunk);
         m.store(chunk);
       }},
      {"a header field replaced before, across and long after the start of writing behind",
       [&](Model& m) {
         m.put(chunk.substr(0, kFrom - 10));
         m.overwrite(3, "HEAD");
         m.put(chunk.substr(0, 4 * kFrom));
         m.overwrite(kFrom - 12, "ACROSS");
         m.overwrite(3, "LATE");
         m.overwrite(m.at - 2, "E!");
       }},
      {"a seek back, bytes written there, and the end taken up again",
       [&](Model& m) {
         m.put(chunk.substr(0, 3 * kFrom));
         const uint64_t end = m.at;
         m.seek(100);
         m.put("rewritten in place");
         m.seek(end);
         m.put(chunk.substr(0, kFrom + 5));
       }},
      {"flushes between the records", [&](Model& m) {
         for (size_t at = 0; at < 3 * kFrom; at += 300000) {
           m.put(chunk.substr(at, 300000));
           ASSERT_EQ(m.buffer.pubsync(), 0);
           EXPECT_EQ(m.buffer.position(), m.at);
         }
       }},
      {"text lines and records assembled in place", [&](Model& m) {
         m.buffer.setTextMode(true);
         for (int line = 0; m.at < 2 * kFrom + 1000; ++line) {
           m.put("line " + std::to_string(line) + " with its data\n", true);
           if (line % 7 == 0) m.inPlace("[record " + std::to_string(line) + "]");
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    OutputFileBuffer buffer;
    buffer.setWriteBehind(true);
    const std::string target = dir.file("behind.bin");
    ASSERT_TRUE(buffer.open(target));
    Model model{buffer, {}, 0};
    c.calls(model);
    EXPECT_EQ(buffer.position(), model.at);
    ASSERT_TRUE(buffer.commit()) << buffer.errorText();
    const std::string stored = testsupport::readFile(target);
    ASSERT_EQ(stored.size(), model.bytes.size());
    EXPECT_TRUE(stored == model.bytes);
    EXPECT_EQ(testsupport::treeOf(dir.path()).size(), 1u);
  }
}

// The disk fills up once the bytes go to the file on the write-behind's thread: commit fails,
// the error names the write and the file, and nothing is left. Checked in a child process,
// which reports by its result.
bool fullDiskBehindLeavesNothing(const std::string& folder) {
  const std::string target = folder + "/full.bin";
  OutputFileBuffer buffer;
  buffer.setWriteBehind(true);
  if (!buffer.open(target)) return false;
  const std::string bytes = noise(8 * OutputFileBuffer::kWriteBehindFrom);
  put(buffer, bytes);
  if (buffer.commit()) return false;
  const std::string& text = buffer.errorText();
  if (text.find("write") == std::string::npos || text.find(target) == std::string::npos) return false;
  return fs::is_empty(folder);
}

TEST(OutputFileBuffer, FullDiskWhileWritingBehindFailsCommitAndLeavesNothing) {
  testsupport::expectOnSmallDisks(3 * OutputFileBuffer::kWriteBehindFrom, fullDiskBehindLeavesNothing);
}

}  // namespace outputfilebuffertest

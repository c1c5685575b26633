// platform::FileSyncAhead on its own (OutputFileBuffer's tests show it through a file): a file
// that grows by a step is synced on another thread, on its descriptor; a failed sync is reported
// by settle, which waits for the sync under way, and the next file starts clean; after the
// rename the folder that holds the name is synced and its failure comes back.
#include <gtest/gtest.h>

#include <errno.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSyncAhead.h"
#include "support/TempDir.h"

namespace filesyncaheadtest {

using platform::FileSyncAhead;
using namespace std::chrono_literals;

constexpr uint64_t kStep = 100;

// The syncs asked for: their descriptors and threads; each answers `result`, and, while held,
// waits until it is let go.
class Syncs {
 public:
  std::function<int(int)> function() {
    return [this](int fd) {
      std::unique_lock<std::mutex> lock(mutex_);
      calls_.push_back({fd, std::this_thread::get_id()});
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
      return result_;
    };
  }
  void answer(int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = result;
  }
  void hold(bool held) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = held;
    changed_.notify_all();
  }
  // Waits (at most 10 s) until count syncs began; false if they did not.
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; });
  }
  struct Call {
    int fd;
    std::thread::id thread;
  };
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  bool held_ = false;
  int result_ = 0;
};

TEST(FileSyncAhead, SyncsTheGrowingFileOnAThreadOfItsOwn) {
  Syncs syncs;
  FileSyncAhead ahead(kStep, syncs.function());
  ahead.grew(7, kStep - 1);
  ahead.grew(7, kStep);
  ASSERT_TRUE(syncs.waitFor(1));
  EXPECT_EQ(ahead.settle(), 0);
  const std::vector<Syncs::Call> calls = syncs.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fd, 7);
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
}

TEST(FileSyncAhead, FailedSyncIsReportedOnceAndTheNextFileStartsClean) {
  Syncs syncs;
  FileSyncAhead ahead(kStep, syncs.function());
  syncs.answer(EIO);
  ahead.grew(7, kStep);
  ASSERT_TRUE(syncs.waitFor(1));
  // A later sync that succeeds does not hide the failure.
  syncs.answer(0);
  ahead.grew(7, 3 * kStep);
  EXPECT_EQ(ahead.settle(), EIO);
  EXPECT_EQ(ahead.settle(), 0);

  // The next file counts its steps from nothing, on a thread started again.
  const size_t before = syncs.calls().size();
  ahead.grew(9, kStep);
  ASSERT_TRUE(syncs.waitFor(before + 1));
  EXPECT_EQ(ahead.settle(), 0);
  EXPECT_EQ(syncs.calls().back().fd, 9);
}

TEST(FileSyncAhead, SettleWaitsForTheSyncUnderWay) {
  Syncs syncs;
  FileSyncAhead ahead(kStep, syncs.function());
  syncs.hold(true);
  ahead.grew(7, kStep);
  ASSERT_TRUE(syncs.waitFor(1));
  std::atomic<bool> settled{false};
  std::thread settling([&] {
    ahead.settle();
    settled = true;
  });
  // The descriptor is still being synced: whoever closes it must not have been let go.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(settled.load());
  syncs.hold(false);
  settling.join();
  EXPECT_TRUE(settled.load());
}

// The folder synced is the one that holds the name, however the path is written, and the
// sync's errno is the answer.
TEST(FileSyncAhead, FolderThatHoldsTheNameIsSyncedAndItsFailureReturned) {
  struct Case {
    const char* path;
    const char* folder;
    int result;
  };
  const Case cases[] = {
      {"/data/out/Trace_1.blf", "/data/out", 0},
      {"out/day/Trace_1.asc", "out/day", ENOSPC},
      {"Trace_1.mf4", ".", EIO},
      {"/Trace_1.txt", "/", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const FileSyncAhead ahead(kStep, {}, [&asked, &c](const std::string& folder) {
      asked.push_back(folder);
      return c.result;
    });
    std::string folder;
    EXPECT_EQ(ahead.syncFolderOf(c.path, &folder), c.result) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(asked, std::vector<std::string>{c.folder}) << c.path;
  }
}

// The system's folder sync: a folder that is there is synced; one that is not says why.
TEST(FileSyncAhead, SystemsFolderSyncSyncsAFolderAndNamesAMissingOne) {
  testsupport::TempDir dir;
  const FileSyncAhead ahead;
  std::string folder;
  EXPECT_EQ(ahead.syncFolderOf(dir.file("Trace_1.blf"), &folder), 0);
  EXPECT_EQ(folder, dir.path().string());
  EXPECT_EQ(ahead.syncFolderOf(dir.file("gone/Trace_1.blf"), &folder), ENOENT);
  EXPECT_EQ(folder, dir.file("gone"));
}

}  // namespace filesyncaheadtest

// platform::FileSyncAhead on its own (OutputFileBuffer's tests show it through a file): a file
// that grows by a step is synced on another thread, on its descriptor; a failed sync is reported
// by settle, which waits for the sync under way, and the next file starts clean.
#include <gtest/gtest.h>

#include <errno.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/FileSyncAhead.h"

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

}  // namespace filesyncaheadtest

#include "common/DirectoryLockSet.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <sstream>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Owners in one process run on threads of their own: ids and removals are shared by them all.

TEST(DirectoryLockSetThreads, SetsMadeOnSeveralThreadsDrawDistinctIds) {
  constexpr int kThreads = 6, kSets = 40;
  std::vector<std::vector<uint64_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &ids] {
      for (int i = 0; i < kSets; ++i) {
        DirectoryLockSet set;
        DirectoryLockSet copy(set);
        ids[t].push_back(set.getInstanceId());
        ids[t].push_back(copy.getInstanceId());
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<uint64_t> distinct;
  for (const auto& perThread : ids) distinct.insert(perThread.begin(), perThread.end());
  EXPECT_EQ(distinct.size(), size_t{kThreads * kSets * 2});
}

TEST(DirectoryLockSetThreads, OwnersRemovingOneFolderAtOnceRemoveItOnceAndNeverWhileItIsHeld) {
  testsupport::TempDir dir;
  const std::string shared = dir.file("shared");
  for (int i = 0; i < 20; ++i) testsupport::writeFile(fs::path(shared) / ("sub" + std::to_string(i)) / "f.bin", "x");

  constexpr int kOwners = 6;
  auto removeFromAll = [&shared] {
    std::atomic<int> removed{0};
    std::vector<std::thread> owners;
    for (int t = 0; t < kOwners; ++t) {
      owners.emplace_back([&] {
        DirectoryLockSet set;
        if (set.removeDirectory(shared)) ++removed;
      });
    }
    for (auto& o : owners) o.join();
    return removed.load();
  };

  // One owner keeps its lock: nobody removes the folder, nothing in it is touched.
  {
    DirectoryLockSet holder;
    ASSERT_TRUE(holder.lockDirectory(shared));
    EXPECT_EQ(removeFromAll(), 0);
    EXPECT_TRUE(fs::exists(fs::path(shared) / "sub19" / "f.bin"));
  }
  // Released: exactly one of them removes it, the others find it gone.
  EXPECT_EQ(removeFromAll(), 1);
  EXPECT_FALSE(fs::exists(shared));
}

TEST(DirectoryLockSetThreads, ALockRacingARemovalOfTheSameFolderEitherHoldsOrFindsItGone) {
  // One owner locks a folder while another removes it. Whichever comes first wins outright:
  // either the lock file is in place and the folder stays, or the folder is gone and the lock
  // is refused. A lock reported while its file went with the folder, or a folder brought back
  // by the lock, would let the owner work in a folder nobody protects.
  testsupport::TempDir dir;
  const std::string folder = dir.file("contested");
  constexpr int kRounds = 200;
  std::ostringstream faults;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < 8; ++i) testsupport::writeFile(fs::path(folder) / ("f" + std::to_string(i)), "x");
    DirectoryLockSet locker, remover;
    const fs::path lockFile = fs::path(folder) / ("lock_dir_" + std::to_string(locker.getInstanceId()));
    bool locked = false, removed = false;
    std::latch start(2);
    std::thread locking([&] {
      start.arrive_and_wait();
      locked = locker.lockDirectory(folder);
    });
    std::thread removing([&] {
      start.arrive_and_wait();
      removed = remover.removeDirectory(folder);
    });
    locking.join();
    removing.join();

    const bool fileThere = fs::exists(lockFile);
    const bool folderThere = fs::exists(folder);
    if (locked == removed || locked != fileThere || folderThere != locked)
      faults << "round " << round << ": locked=" << locked << " removed=" << removed << " lock file=" << fileThere
             << " folder=" << folderThere << "\n";
    if (locked) {
      EXPECT_TRUE(fs::exists(fs::path(folder) / "f7")) << "round " << round;
    }
    locker.releaseAll();
    fs::remove_all(folder);
  }
  EXPECT_EQ(faults.str(), "");
}

}  // namespace

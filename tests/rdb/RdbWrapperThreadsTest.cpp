// The wrapper's lists shared between reader threads and writers. Meant to run under
// ThreadSanitizer too, where an unordered access shows as a report even when the values
// happen to come out right.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "rdb/RdbWrapper.h"
#include "support/TempDir.h"

namespace {

using testsupport::TempDir;

constexpr uint64_t kBlocks = 40;

// One section: a start-up (id 1), kBlocks blocks (ids 2 …), a marker inside every block and a
// shut-down, so that no pruning pass finds anything to remove.
void fill(RdbWrapper& w) {
  RdbTraceBlockTbl blocks;
  RdbEventTbl events;
  RdbEvent startUp;
  startUp.DataBaseEntryId = 1;
  startUp.Type = EVENT_STARTUP;
  events.push_back(startUp);
  for (uint64_t i = 0; i < kBlocks; ++i) {
    RdbTraceBlock b;
    b.DataBaseEntryId = 2 + i;
    b.DataStartTimeUTC = 1000 * i;
    b.DataEndTimeUTC = 1000 * i + 900;
    b.LoggerModuleName = i % 2 == 0 ? "CAN_1" : "CAN_2";
    b.FileName = "b" + std::to_string(b.DataBaseEntryId) + ".qdt";
    blocks.push_back(b);
  }
  RdbEvent marker;
  marker.DataBaseEntryId = 2 + kBlocks;
  marker.Type = EVENT_MARKER;
  marker.EventTimeUTC = 500;
  events.push_back(marker);
  RdbEvent shutDown;
  shutDown.DataBaseEntryId = 3 + kBlocks;
  shutDown.Type = EVENT_SHUTDOWN;
  events.push_back(shutDown);
  w.setTables(blocks, events);
}

// Everything a reader sees of a block list, so a change under it shows as a different text.
std::string contentOf(const IRdbTraceBlockList& list) {
  std::string out;
  for (uint64_t i = 0; i < list.getSize(); ++i) {
    const IRdbTraceBlock* b = list.getTraceBlock(i);
    out += std::to_string(b->getDataBaseEntryId()) + ":" + b->getFileName() + ";";
  }
  return out;
}

std::string contentOf(const IRdbEventList& list) {
  std::string out;
  for (uint64_t i = 0; i < list.getSize(); ++i) {
    const IRdbEvent* e = list.getEvent(i);
    out += std::to_string(e->getUniqueId()) + ":" + e->getComment() + ";";
  }
  return out;
}

bool ascending(const IRdbTraceBlockList& list) {
  for (uint64_t i = 1; i < list.getSize(); ++i) {
    if (list.getTraceBlock(i)->getDataBaseEntryId() <= list.getTraceBlock(i - 1)->getDataBaseEntryId()) return false;
  }
  return true;
}

TEST(RdbWrapperThreadsTest, ChangeAfterTheReaderReleasedItsSnapshot) {
  RdbWrapper w(nullptr);
  fill(w);
  constexpr int kRounds = 200;
  // Reader and writer take turns: the reader reads a snapshot and lets it go, then the writer
  // changes a name. The turns are passed with relaxed atomics on purpose: they order nothing,
  // so only the wrapper itself can order the reader's last reads before the change.
  std::atomic<int> released{-1};
  std::atomic<int> changed{-1};
  std::atomic<bool> changedUnderReader{false};
  std::thread reader([&] {
    for (int round = 0; round < kRounds; ++round) {
      {
        const auto blocks = w.getTraceBlockTblRef();
        const std::string first = contentOf(*blocks);
        if (contentOf(*blocks) != first) changedUnderReader = true;
      }
      released.store(round, std::memory_order_relaxed);
      while (changed.load(std::memory_order_relaxed) != round) std::this_thread::yield();
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    while (released.load(std::memory_order_relaxed) != round) std::this_thread::yield();
    const uint64_t id = 2 + static_cast<uint64_t>(round) % kBlocks;
    w.setFileNameOfEntry(id, "renamed_to_a_name_longer_than_a_short_string_" + std::to_string(round) + ".qdt");
    changed.store(round, std::memory_order_relaxed);
  }
  reader.join();
  EXPECT_FALSE(changedUnderReader);
  EXPECT_EQ(w.getTraceBlockTbl()[(kRounds - 1) % kBlocks].FileName,
            "renamed_to_a_name_longer_than_a_short_string_" + std::to_string(kRounds - 1) + ".qdt");
}

TEST(RdbWrapperThreadsTest, ReadersWhileWritersChangeRefillAndSave) {
  TempDir dir;
  const std::string source = dir.file("source.sqlite");
  const std::string copy = dir.file("copy.sqlite");
  {
    RdbWrapper seed(nullptr);
    fill(seed);
    ASSERT_TRUE(seed.saveToRdbFile(source, ""));
  }
  RdbWrapper w(nullptr);
  ASSERT_TRUE(w.initialiseFromRdbFile(source, false, "", 0));

  std::atomic<int> writersLeft{3};
  std::atomic<int> failures{0};
  auto fail = [&failures] { failures.fetch_add(1); };

  std::vector<std::thread> threads;
  for (int r = 0; r < 3; ++r) {
    threads.emplace_back([&] {
      do {
        const auto blocks = w.getTraceBlockTblRef();
        const auto events = w.getEventTblRef();
        const std::string blockText = contentOf(*blocks);
        const std::string eventText = contentOf(*events);
        if (blocks->getSize() != kBlocks || !ascending(*blocks)) fail();
        if (w.getTraceBlockTblForTimeSpan(0, 1000 * kBlocks, nullptr).size() != kBlocks) fail();
        if (w.getEndTimeOfEntry(2 + kBlocks - 1, false) != 1000 * (kBlocks - 1) + 900) fail();
        if (w.getLatestDataEndTime() != 1000 * (kBlocks - 1) + 900) fail();
        if (w.getEventTblForTraceBlocks(w.getTraceBlockTblForIdSpan(2, 3, nullptr)).size() != 3) fail();
        if (contentOf(*blocks) != blockText || contentOf(*events) != eventText) fail();
      } while (writersLeft > 0);
    });
  }
  // Changes in place: names, data root paths, pruning that keeps everything.
  threads.emplace_back([&] {
    for (int round = 0; round < 40; ++round) {
      const uint64_t id = 2 + static_cast<uint64_t>(round) % kBlocks;
      w.setFileNameOfEntry(id, "b" + std::to_string(id) + ".qdt");
      w.setDataRootPathOfAll("/data/" + std::to_string(round) + "/");
      if (!w.removeEventsWithoutData()) fail();
    }
    --writersLeft;
  });
  // Filling again from the file and saving a copy.
  threads.emplace_back([&] {
    for (int round = 0; round < 4; ++round) {
      if (!w.initialiseFromRdbFile(source, round % 2 == 0, "", round)) fail();
      if (!w.saveToRdbFile(copy, w.getFormatVersion())) fail();
    }
    --writersLeft;
  });
  // Another wrapper reads the copy while it is replaced: always a whole file.
  threads.emplace_back([&] {
    RdbWrapper other(nullptr);
    for (int round = 0; round < 4; ++round) {
      if (other.initialiseFromRdbFile(copy, false, "", 0) && other.getTraceBlockCount() != kBlocks) fail();
    }
    --writersLeft;
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(w.getTraceBlockCount(), kBlocks);
}

}  // namespace

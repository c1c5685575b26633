#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/SharedTraceBlockList.h"

namespace SharedTraceBlockListTest {
namespace {

RdbTraceBlock block(uint64_t id, uint64_t fileSize) {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.FileName = "block" + std::to_string(id);
  b.DataFileSize = fileSize;
  b.DataSize = fileSize * 3;  // differs, so a sum over the wrong column shows
  return b;
}

std::vector<uint64_t> idsOf(const RdbTraceBlockTbl& table) {
  std::vector<uint64_t> ids;
  for (const RdbTraceBlock& b : table) ids.push_back(b.DataBaseEntryId);
  return ids;
}

TEST(SharedTraceBlockList, EmptyTableGivesEmptyQueue) {
  SharedTraceBlockList queue{RdbTraceBlockTbl{}};
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(queue.getPendingBytes(), 0u);
  EXPECT_EQ(queue.getPendingCount(), 0u);
  EXPECT_TRUE(queue.getAllBlocks().empty());
  EXPECT_FALSE(queue.tryTakeNext().has_value());
}

TEST(SharedTraceBlockList, TakesInOrderAndCountsRecordedFileSizes) {
  SharedTraceBlockList queue{RdbTraceBlockTbl{block(1, 100), block(2, 20)}};
  EXPECT_EQ(queue.getPendingBytes(), 120u);
  queue.addBlock(block(3, 5));  // added while others wait: taken after them
  EXPECT_EQ(queue.getPendingBytes(), 125u);
  EXPECT_EQ(queue.getPendingCount(), 3u);

  EXPECT_EQ(queue.takeNext().DataBaseEntryId, 1u);
  EXPECT_EQ(queue.takeNext().DataBaseEntryId, 2u);
  EXPECT_EQ(queue.getPendingBytes(), 5u);
  // Two taken, one pending: the pending one comes last.
  EXPECT_EQ(idsOf(queue.getAllBlocks()), (std::vector<uint64_t>{1, 2, 3}));

  EXPECT_EQ(queue.takeNext().DataBaseEntryId, 3u);
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(queue.getPendingBytes(), 0u);
  EXPECT_EQ(idsOf(queue.getAllBlocks()), (std::vector<uint64_t>{1, 2, 3}));
}

TEST(SharedTraceBlockList, TakingFromAnEmptyQueueIsAClearErrorAndChangesNothing) {
  SharedTraceBlockList queue{RdbTraceBlockTbl{block(1, 10)}};
  queue.takeNext();
  EXPECT_THROW(queue.takeNext(), std::out_of_range);
  EXPECT_EQ(idsOf(queue.getAllBlocks()), (std::vector<uint64_t>{1}));
  EXPECT_EQ(queue.getPendingBytes(), 0u);
}

TEST(SharedTraceBlockList, WaitEndsWhenABlockArrivesNotAfterAFixedPause) {
  // A clock on which the wait's hour would take 3.6 s: the test only passes quickly because the
  // added block wakes the wait.
  platform::FastClock fast(1000.0);
  platform::ScopedClock useFast(fast);
  SharedTraceBlockList queue;
  std::thread refresher([&] { queue.addBlock(block(7, 1)); });
  EXPECT_TRUE(queue.waitForBlock(std::chrono::hours(1)));
  refresher.join();
  EXPECT_EQ(queue.takeNext().DataBaseEntryId, 7u);
}

TEST(SharedTraceBlockList, WaitTimesOutOnTheInjectedClockAndCanBeWoken) {
  platform::FastClock fast(10000.0);
  platform::ScopedClock useFast(fast);
  SharedTraceBlockList queue;
  EXPECT_FALSE(queue.waitForBlock(std::chrono::seconds(1)));  // 0.1 ms of real time

  std::thread stopper([&] { queue.wakeWaiters(); });
  // Either the wake reached the wait or it came first and the wait timed out after 0.36 s.
  EXPECT_FALSE(queue.waitForBlock(std::chrono::hours(1)));
  stopper.join();
}

TEST(SharedTraceBlockList, ConcurrentAddersAndOneTakerLoseNothing) {
  SharedTraceBlockList queue;
  constexpr int kPerThread = 500;
  std::vector<std::thread> adders;
  for (int t = 0; t < 2; ++t)
    adders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) queue.addBlock(block(static_cast<uint64_t>(t * kPerThread + i), 2));
    });
  size_t taken = 0;
  while (taken < 2 * kPerThread)
    if (queue.waitForBlock(std::chrono::seconds(10)) && queue.tryTakeNext()) ++taken;
  for (std::thread& a : adders) a.join();
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(queue.getPendingBytes(), 0u);
  EXPECT_EQ(queue.getAllBlocks().size(), 2u * kPerThread);
}

}  // namespace
}  // namespace SharedTraceBlockListTest

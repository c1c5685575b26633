// The packet-delay adjustment: its steps and clamps driven directly, its rate arithmetic, and
// one run against the simulated logger in which the measured rate moves the delay.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "download/sfp/SFPClient.h"
#include "download/sfp/SFPDelayAdjustmentThread.h"
#include "download/sfp/SFPErrorState.h"
#include "messages/core/MemoryCache.h"
#include "simlogger/SimLoggerProcess.h"
#include "support/SfpTestContent.h"

namespace SFPDelayAdjustmentThreadTest {
namespace {

// A thread object that never starts: its owner stays disconnected.
struct Unstarted {
  explicit Unstarted(int32_t startDelay, int32_t lower = 0, int32_t upper = -1) : thread(startDelay, owner, errors) {
    thread.setLowerDelayLimit(lower);
    thread.setUpperDelayLimit(upper);
  }
  SFPClient owner{false};
  SFPErrorState errors;
  SFPDelayAdjustmentThread thread;
};

TEST(DelayAdjustment, StepIsHalvedAndReversedEachTimeTheRateFalls) {
  Unstarted t(40);
  // The first average finds no earlier one, so it cannot have fallen: the delay goes down.
  const std::vector<uint64_t> rates = {1000, 900, 800, 700, 600, 500, 400};
  const std::vector<int32_t> deltas = {-10, 5, -2, 1, -1, 1, -1};
  const std::vector<int32_t> delays = {30, 35, 33, 34, 33, 34, 33};
  for (size_t i = 0; i < rates.size(); ++i) {
    SCOPED_TRACE(i);
    t.thread.addAverageRate(nullptr, rates[i]);
    EXPECT_EQ(t.thread.getDelta(), deltas[i]);
    EXPECT_EQ(t.thread.getDelay(), delays[i]);
  }
}

TEST(DelayAdjustment, DelayKeepsToItsLimitsAndNeverGoesBelowZero) {
  struct Case {
    const char* name;
    int32_t start, lower, upper;
    std::vector<uint64_t> rates;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"lower limit", 12, 8, -1, {1000}, 8},
      {"no lower limit above zero", 5, -100, -1, {1000}, 0},
      {"no upper limit", 95, 0, -1, {1000, 500}, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unstarted t(c.start, c.lower, c.upper);
    for (uint64_t rate : c.rates) t.thread.addAverageRate(nullptr, rate);
    EXPECT_EQ(t.thread.getDelay(), c.expected);
  }
  // The upper limit itself: a rising rate pushes the delay up against it.
  Unstarted up(48, 0, 50);
  up.thread.addAverageRate(nullptr, 1000);  // 38
  up.thread.addAverageRate(nullptr, 900);   // fell: +5 -> 43
  up.thread.addAverageRate(nullptr, 950);   // rose: +5 -> 48
  up.thread.addAverageRate(nullptr, 990);   // rose: +5 -> 53, clamped
  EXPECT_EQ(up.thread.getDelay(), 50);
}

// 2.1 Gbit/s then 4.5 Gbit/s: a rise, which a 32-bit difference reads as a fall.
TEST(DelayAdjustment, RatesAboveFourGigabitsCompareCorrectly) {
  Unstarted t(40);
  t.thread.addAverageRate(nullptr, 2100000000ULL);
  t.thread.addAverageRate(nullptr, 4500000000ULL);
  EXPECT_GT(t.thread.getRateDelta(), 0);
  EXPECT_EQ(t.thread.getDelta(), -10);
  EXPECT_EQ(t.thread.getDelay(), 20);
}

TEST(DelayAdjustment, FormatsRatesInStepsOf1024) {
  const std::vector<std::pair<uint64_t, std::string>> cases = {
      {0, "0 Bits/s"},           {1023, "1023 Bits/s"},  {1024, "1 kBits/s"},
      {1048575, "1023 kBits/s"}, {1048576, "1 MBits/s"}, {5ULL << 40, "5242880 MBits/s"},
  };
  for (const auto& [rate, text] : cases) EXPECT_EQ(SFPDelayAdjustmentThread::formatDataRate(rate), text);
}

TEST(DelayAdjustment, RateOfAWindow) {
  EXPECT_EQ(SFPDelayAdjustmentThread::chunkRate(0, 200), 0u);
  EXPECT_EQ(SFPDelayAdjustmentThread::chunkRate(100, 200), 16384u * 1000);
  // The division truncates before the scaling.
  EXPECT_EQ(SFPDelayAdjustmentThread::chunkRate(1, 3), 10922u * 1000);
  EXPECT_EQ(SFPDelayAdjustmentThread::chunkRate(5, 0), 0u);
}

TEST(DelayAdjustment, CountsChunksUntilTaken) {
  Unstarted t(40);
  t.thread.countChunk();
  t.thread.countChunk();
  EXPECT_EQ(t.thread.takeChunkCount(), 2u);
  EXPECT_EQ(t.thread.takeChunkCount(), 0u);
}

// SET_PACKET_DELAY values the logger got from the delay thread's own client.
std::vector<uint32_t> delaysSent(simlogger::SimLoggerProcess& sim) {
  std::vector<uint32_t> values;
  // At least the start delay, two changes and the download's closing ABORT.
  sim.waitForLinesStartingWith("SFP CM ", 4);
  for (const std::string& line : sim.linesStartingWith("SFP CM ")) {
    std::istringstream in(line.substr(7));
    uint32_t port = 0, id = 0, subOp = 0, value = 0;
    in >> port >> id >> subOp >> value;
    if (subOp == 2) values.push_back(value);
  }
  return values;
}

// A paced transfer long enough for two adjustments: the delay thread sends its start delay,
// then new delays as it measures, and the file still arrives whole.
TEST(DelayAdjustment, MeasuredRateMovesTheLoggersDelay) {
  simlogger::SimLoggerProcess sim;
  const uint16_t port = sim.startSfp();
  constexpr uint64_t kSize = 12u << 20;
  ASSERT_TRUE(sim.sfp("file 21 " + std::to_string(kSize) + " 5"));
  ASSERT_TRUE(sim.sfp("delayunit 20000"));  // delay 40: one datagram every 0.8 ms
  ASSERT_TRUE(sim.sfp("fault loss 0.02"));

  SFPClient client(true);
  client.setStartDelay(40);
  client.setLowerDelayLimit(8);
  client.setUpperDelayLimit(-1);
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  MemoryCache cache;
  ASSERT_TRUE(client.downloadFileContent("21", cache, kSize)) << client.getLastErrorCode();
  client.disconnect();

  std::vector<uint8_t> bytes(kSize);
  cache.copyTo(bytes.data(), kSize);
  EXPECT_EQ(testsupport::sfpFirstMismatch(5, 0, bytes.data(), kSize), SIZE_MAX);

  const std::vector<uint32_t> delays = delaysSent(sim);
  ASSERT_GE(delays.size(), 3u);
  EXPECT_EQ(delays[0], 40u);
  EXPECT_EQ(delays[1], 30u);  // the first step goes down by 10
  for (uint32_t d : delays) EXPECT_GE(d, 8u);
}

}  // namespace
}  // namespace SFPDelayAdjustmentThreadTest

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/base/KRNXClientException.h"
#include "common/ClientLogHandler.h"
#include "download/sfp/SFPChunkRequester.h"
#include "download/sfp/SFPCompletionChunksMessage.h"
#include "download/sfp/SFPErrorState.h"
#include "download/sfp/SFPFileBuffer.h"
#include "download/sfp/SFPRangeDownloadScheduler.h"
#include "messages/core/MemoryCache.h"
#include "platform/Clock.h"
#include "support/CapturedLines.h"

namespace SFPRangeDownloadSchedulerTest {
namespace {

using Range = SFPRangeDownloadScheduler::Range;
using Ranges = std::vector<Range>;
using InFlight = std::map<uint16_t, Range>;
constexpr uint32_t kFileId = 3;
constexpr uint32_t kChunk = SFPFileBuffer::kChunkSize;
// Only a broken scheduler makes a test wait this long.
constexpr auto kEventTimeout = std::chrono::seconds(20);

struct SentRequest {
  uint32_t first;
  uint32_t count;
  bool log;
  bool operator==(const SentRequest&) const = default;
};

// Stands in for the client: hands out message IDs from a counter, records each request in the
// buffer as the client does, and lets tests wait for the n-th request.
class RecordingRequester : public SFPChunkRequester {
 public:
  RecordingRequester(SFPFileBuffer& buffer, uint16_t firstId) : buffer_(buffer), nextId_(firstId) {}

  int32_t sendRequestChunksMessage(uint32_t startChunk, uint32_t amountChunks, bool log,
                                   const IdNote& onId) override {
    if (failWith) failWith();
    std::lock_guard<std::mutex> lock(mutex_);
    const uint16_t id = nextId_++;
    if (!failSend) buffer_.addRequest(id, startChunk, amountChunks);
    onId(id);
    sent_.push_back({startChunk, amountChunks, log});
    changed_.notify_all();
    return failSend ? -1 : id;
  }

  // Waits for the n-th request; false when it did not come in time.
  bool waitForCount(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kEventTimeout, [&] { return sent_.size() >= n; });
  }
  std::vector<SentRequest> sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

  std::function<void()> failWith;  // set before start
  bool failSend = false;           // set before start

 private:
  SFPFileBuffer& buffer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint16_t nextId_;
  std::vector<SentRequest> sent_;
};

// A clock that moves only when the test says so; blocking waits take the real time they ask
// for, after which the waiting thread looks at the clock again.
class ManualClock final : public platform::Clock {
 public:
  TimePoint now() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  void sleepFor(Duration d) override { advance(d); }
  Duration toRealDuration(Duration d) const override { return d; }
  void advance(Duration d) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += d;
  }

 private:
  mutable std::mutex mutex_;
  TimePoint now_ = TimePoint(std::chrono::hours(1));
};

using std::chrono::milliseconds;

// One download's worth of objects around a scheduler. Time stands still unless the test moves
// it, so the quiet limit never runs out behind a test's back.
struct Download {
  explicit Download(uint32_t chunks, uint16_t firstId = 100)
      : buffer(&cache, uint64_t{chunks} * kChunk, kFileId), requester(buffer, firstId) {}
  ~Download() {
    if (scheduler) {
      scheduler->stop();
      scheduler->join();
      buffer.removeListener(scheduler.get());
    }
  }

  // Builds the scheduler (after any changes to the buffer) and wires it to the buffer.
  SFPRangeDownloadScheduler& make() {
    scheduler = std::make_unique<SFPRangeDownloadScheduler>(&requester, &buffer, &errorState);
    buffer.addListener(scheduler.get());
    return *scheduler;
  }
  // Lets the thread run until the n-th request has gone out, then stops it, so that the
  // scheduler's state can be read while nothing moves. start() again to go on.
  ::testing::AssertionResult runUntil(size_t n) {
    scheduler->start();
    const bool reached = requester.waitForCount(n);
    scheduler->stop();
    scheduler->join();
    if (!reached) return ::testing::AssertionFailure() << "request " << n << " never went out";
    return ::testing::AssertionSuccess();
  }
  Ranges sentRanges() {
    Ranges out;
    for (const auto& r : requester.sent()) out.emplace_back(r.first, r.count);
    return out;
  }
  void addChunk(uint16_t rc, uint32_t chunk) {
    const std::vector<uint8_t> data(kChunk, static_cast<uint8_t>(chunk));
    const SFPCompletionChunksMessage cc(1, rc, kFileId, chunk, 0, data.data(), data.size());
    buffer.addCompletionChunk(cc);
  }

  ManualClock clock;
  platform::ScopedClock scopedClock{clock};
  MemoryCache cache;
  SFPFileBuffer buffer;
  SFPErrorState errorState;
  RecordingRequester requester;
  std::unique_ptr<SFPRangeDownloadScheduler> scheduler;
};

TEST(SFPRangeDownloadScheduler, FirstRequestAsksForTheWholeFileAndGapsFollowInOrder) {
  Download d(100);
  auto& scheduler = d.make();
  EXPECT_EQ(scheduler.getPendingRanges(), (Ranges{{0, 100}}));
  EXPECT_FALSE(scheduler.hasRequested());
  scheduler.start();
  EXPECT_TRUE(scheduler.waitForFirstRequest(kEventTimeout));
  EXPECT_TRUE(scheduler.hasRequested());
  ASSERT_TRUE(d.runUntil(1));
  EXPECT_EQ(d.requester.sent(), (std::vector<SentRequest>{{0, 100, true}}));

  // Gaps reported while the first request is out: requested in the order reported, unlogged.
  scheduler.onMissingChunks(2, 2);
  scheduler.onMissingChunks(9, 1);
  ASSERT_TRUE(d.runUntil(3));
  EXPECT_EQ(d.requester.sent(), (std::vector<SentRequest>{{0, 100, true}, {2, 2, false}, {9, 1, false}}));
  EXPECT_EQ(scheduler.getInFlightRequests(), (InFlight{{100, {0, 100}}, {101, {2, 2}}, {102, {9, 1}}}));
  EXPECT_TRUE(scheduler.getPendingRanges().empty());
}

TEST(SFPRangeDownloadScheduler, AtMostSixteenRequestsAreInFlight) {
  Download d(1000);
  auto& scheduler = d.make();
  ASSERT_TRUE(d.runUntil(1));
  Ranges gaps;
  for (uint32_t i = 0; i < 20; ++i) gaps.emplace_back(10 * i, 3);
  for (const auto& g : gaps) scheduler.onMissingChunks(g.first, g.second);
  ASSERT_TRUE(d.runUntil(16));
  EXPECT_EQ(d.requester.sent().size(), 16u);
  EXPECT_EQ(scheduler.getInFlightRequests().size(), 16u);
  EXPECT_EQ(scheduler.getPendingRanges(), Ranges(gaps.begin() + 15, gaps.end()));

  // A request that leaves the map frees a slot for the next pending range.
  scheduler.onRequestStatus(103, SFPRequestStatus::ERROR);
  ASSERT_TRUE(d.runUntil(17));
  EXPECT_EQ(d.sentRanges().back(), gaps[15]);
  EXPECT_EQ(scheduler.getInFlightRequests().size(), 16u);
}

// Statuses for a request in flight, each on a scheduler with requests 100 (0, 50) and
// 101 (60, 5) out and the range (80, 2) pending behind a full map.
TEST(SFPRangeDownloadScheduler, StatusesDecideWhetherARangeIsAskedForAgain) {
  const struct {
    const char* name;
    uint16_t id;
    SFPRequestStatus status;
    InFlight inFlight;
    Ranges pending;
  } cases[] = {
      {"NACK asks again first", 101, SFPRequestStatus::NACK, {{100, {0, 50}}}, {{60, 5}, {80, 2}}},
      {"ERROR drops the range", 101, SFPRequestStatus::ERROR, {{100, {0, 50}}}, {{80, 2}}},
      {"INVALID_FILE drops the range", 100, SFPRequestStatus::INVALID_FILE, {{101, {60, 5}}}, {{80, 2}}},
      {"ACK changes nothing", 101, SFPRequestStatus::ACK, {{100, {0, 50}}, {101, {60, 5}}}, {{80, 2}}},
      {"NO_SM_RESPONSE changes nothing",
       101,
       SFPRequestStatus::NO_SM_RESPONSE,
       {{100, {0, 50}}, {101, {60, 5}}},
       {{80, 2}}},
      {"ID not in flight changes nothing", 7, SFPRequestStatus::NACK, {{100, {0, 50}}, {101, {60, 5}}}, {{80, 2}}},
  };
  for (const auto& c : cases) {
    Download d(100);
    d.buffer.addRequest(1, 0, 100);  // keeps the constructor from starting with the whole file
    for (uint32_t chunk = 0; chunk < 100; ++chunk) d.addChunk(1, chunk);
    auto& scheduler = d.make();
    scheduler.onMissingChunks(0, 50);
    scheduler.onMissingChunks(60, 5);
    ASSERT_TRUE(d.runUntil(2)) << c.name;
    scheduler.onMissingChunks(80, 2);
    scheduler.onRequestStatus(c.id, c.status);
    EXPECT_EQ(scheduler.getInFlightRequests(), c.inFlight) << c.name;
    EXPECT_EQ(scheduler.getPendingRanges(), c.pending) << c.name;
    // The NACKed range is the next one requested, after a pause.
    if (c.status == SFPRequestStatus::NACK && c.id == 101) {
      d.clock.advance(SFPRangeDownloadScheduler::kFirstRefusalPause);
      ASSERT_TRUE(d.runUntil(3)) << c.name;
      EXPECT_EQ(d.sentRanges()[2], (Range{60, 5})) << c.name;
    }
  }
}

// A request leaves the in-flight map once the buffer has accounted for every chunk of it: its
// slot goes to the next pending range.
TEST(SFPRangeDownloadScheduler, FinishedRequestsFreeTheirSlots) {
  Download d(1000);
  auto& scheduler = d.make();
  ASSERT_TRUE(d.runUntil(1));
  for (uint32_t i = 1; i <= 16; ++i) scheduler.onMissingChunks(10 * i, 1);
  ASSERT_TRUE(d.runUntil(16));
  EXPECT_EQ(scheduler.getInFlightRequests().size(), 16u);
  EXPECT_EQ(scheduler.getPendingRanges(), (Ranges{{160, 1}}));
  scheduler.onRequestFinished(7);  // not in flight: nothing changes
  EXPECT_EQ(scheduler.getInFlightRequests().size(), 16u);
  d.addChunk(101, 10);  // request 101 asked for chunk 10 alone
  EXPECT_FALSE(scheduler.getInFlightRequests().contains(101));
  ASSERT_TRUE(d.runUntil(17));
  EXPECT_EQ(d.sentRanges().back(), (Range{160, 1}));
}

// A logger that serves several requests at once: chunks of a later request (here after the
// message ID wrapped) say nothing about the older request's tail, which is still on its way and
// is not asked for again.
TEST(SFPRangeDownloadScheduler, InterleavedRequestsAreNotAskedForAgain) {
  Download d(64, 65535);
  auto& scheduler = d.make();
  ASSERT_TRUE(d.runUntil(1));  // 65535 asks for (0, 64)
  d.addChunk(65535, 0);
  d.addChunk(65535, 1);
  d.addChunk(65535, 4);        // gap (2, 2) reported
  ASSERT_TRUE(d.runUntil(2));  // 0 asks for (2, 2)
  EXPECT_EQ(d.sentRanges().back(), (Range{2, 2}));
  d.addChunk(0, 2);
  d.addChunk(65535, 5);
  d.addChunk(0, 3);  // request 0 is done
  EXPECT_EQ(scheduler.getInFlightRequests(), (InFlight{{65535, {0, 64}}}));
  for (uint32_t chunk = 6; chunk < 64; ++chunk) d.addChunk(65535, chunk);
  EXPECT_TRUE(d.buffer.isComplete());
  EXPECT_TRUE(scheduler.getInFlightRequests().empty());
  EXPECT_TRUE(scheduler.getPendingRanges().empty());
  EXPECT_EQ(d.sentRanges(), (Ranges{{0, 64}, {2, 2}}));
}

TEST(SFPRangeDownloadScheduler, StallStartsAgainFromTheMissingChunksOncePerStall) {
  Download d(20);
  auto& scheduler = d.make();
  ASSERT_TRUE(d.runUntil(1));
  for (uint32_t chunk : {0, 1, 2, 7, 8, 19}) d.addChunk(100, chunk);
  ASSERT_TRUE(d.runUntil(3));  // gaps (3, 4) and (9, 10)
  const uint64_t elapsed = 100;
  scheduler.onDataTimeOut(&elapsed);
  EXPECT_TRUE(scheduler.getInFlightRequests().empty());
  EXPECT_EQ(scheduler.getPendingRanges(), d.buffer.getMissingRanges());
  ASSERT_TRUE(d.runUntil(5));
  EXPECT_EQ(d.sentRanges(), (Ranges{{0, 20}, {3, 4}, {9, 10}, {3, 4}, {9, 10}}));
  // The stall goes on: the same requests are not queued again at the stalled logger.
  const uint64_t later = 110;
  scheduler.onDataTimeOut(&later);
  EXPECT_TRUE(scheduler.getPendingRanges().empty());
  EXPECT_EQ(scheduler.getInFlightRequests().size(), 2u);
  // New data, then a stall again: asked again.
  d.clock.advance(milliseconds(1));
  d.addChunk(103, 3);
  scheduler.onDataTimeOut(&elapsed);
  EXPECT_EQ(scheduler.getPendingRanges(), (Ranges{{4, 3}, {9, 10}}));
}


// Nothing happens while the clock stands, however long the real wait: a negative check that
// cannot flake.
void expectNoRequestFor(Download& d, size_t sent) {
  std::this_thread::sleep_for(milliseconds(30));
  EXPECT_EQ(d.requester.sent().size(), sent);
}

// A refused range is asked for again after a pause that doubles while the refusals go on, and
// starts short again after an acknowledgement.
TEST(SFPRangeDownloadScheduler, RefusedRangesAreAskedAgainAfterAGrowingPause) {
  Download d(10);
  ManualClock& clock = d.clock;
  auto& scheduler = d.make();
  scheduler.start();
  ASSERT_TRUE(d.requester.waitForCount(1));
  scheduler.onRequestStatus(100, SFPRequestStatus::NACK);
  expectNoRequestFor(d, 1);
  clock.advance(SFPRangeDownloadScheduler::kFirstRefusalPause);
  ASSERT_TRUE(d.requester.waitForCount(2));
  scheduler.onRequestStatus(101, SFPRequestStatus::NACK);
  clock.advance(SFPRangeDownloadScheduler::kFirstRefusalPause);
  expectNoRequestFor(d, 2);
  clock.advance(SFPRangeDownloadScheduler::kFirstRefusalPause);
  ASSERT_TRUE(d.requester.waitForCount(3));
  scheduler.onRequestStatus(102, SFPRequestStatus::ACK);
  scheduler.onRequestStatus(102, SFPRequestStatus::NACK);
  clock.advance(SFPRangeDownloadScheduler::kFirstRefusalPause);
  ASSERT_TRUE(d.requester.waitForCount(4));
  EXPECT_EQ(d.sentRanges(), (Ranges{{0, 10}, {0, 10}, {0, 10}, {0, 10}}));
  scheduler.stop();
  scheduler.join();
}

// The end of a request lost on the way leaves no trace in the data: once the data stream has
// been quiet for the quiet limit, everything missing is asked for again. The limit grows above
// the logger's own pauses, and doubles when the data of the requests given up still came.
TEST(SFPRangeDownloadScheduler, QuietDataStreamAsksAgainForWhatIsMissing) {
  Download d(40);
  ManualClock& clock = d.clock;
  auto& scheduler = d.make();
  scheduler.start();
  ASSERT_TRUE(d.requester.waitForCount(1));  // 100: (0, 40)
  for (uint32_t chunk = 0; chunk < 10; ++chunk) d.addChunk(100, chunk);
  clock.advance(SFPRangeDownloadScheduler::kMinQuietLimit - milliseconds(1));
  expectNoRequestFor(d, 1);
  clock.advance(milliseconds(1));
  ASSERT_TRUE(d.requester.waitForCount(2));
  EXPECT_EQ(d.sentRanges().back(), (Range{10, 30}));

  // A pause of 10 ms after which the data went on: the limit becomes 30 ms.
  for (uint32_t chunk = 10; chunk < 15; ++chunk) d.addChunk(101, chunk);
  clock.advance(milliseconds(10));
  for (uint32_t chunk = 15; chunk < 20; ++chunk) d.addChunk(101, chunk);
  clock.advance(milliseconds(20));
  expectNoRequestFor(d, 2);
  EXPECT_EQ(scheduler.getQuietLimit(), milliseconds(30));
  clock.advance(milliseconds(10));
  ASSERT_TRUE(d.requester.waitForCount(3));
  EXPECT_EQ(d.sentRanges().back(), (Range{20, 20}));

  // Data of request 101, given up just now, still comes: the limit doubles.
  clock.advance(milliseconds(1));
  d.addChunk(101, 20);
  clock.advance(milliseconds(29));
  expectNoRequestFor(d, 3);
  clock.advance(milliseconds(1));
  ASSERT_TRUE(d.requester.waitForCount(4));
  EXPECT_EQ(scheduler.getQuietLimit(), milliseconds(60));
  EXPECT_EQ(d.sentRanges().back(), (Range{21, 19}));
  scheduler.stop();
  scheduler.join();
}

// Re-requests get lost too: while nothing new comes after something was asked for again, the
// first missing chunks are asked for again every probe interval, by the quiet limit's way (data
// came, then the end was lost) and by the stall's (nothing ever came), until the data comes.
TEST(SFPRangeDownloadScheduler, ALostReRequestIsAskedForAgainUntilTheDataComes) {
  for (const bool anyData : {true, false}) {
    SCOPED_TRACE(anyData ? "end lost" : "nothing came");
    Download d(anyData ? 2 : 1);
    ManualClock& clock = d.clock;
    auto& scheduler = d.make();
    scheduler.start();
    ASSERT_TRUE(d.requester.waitForCount(1));
    const Range lost = anyData ? Range{1, 1} : Range{0, 1};
    if (anyData) {
      d.addChunk(100, 0);
      clock.advance(SFPRangeDownloadScheduler::kMinQuietLimit);
    } else {
      const uint64_t elapsed = 101;
      scheduler.onDataTimeOut(&elapsed);
    }
    ASSERT_TRUE(d.requester.waitForCount(2));
    for (size_t asked = 3; asked <= 6; ++asked) {
      clock.advance(SFPRangeDownloadScheduler::kProbeInterval - milliseconds(1));
      expectNoRequestFor(d, asked - 1);
      clock.advance(milliseconds(1));
      ASSERT_TRUE(d.requester.waitForCount(asked));
      // A stall report meanwhile adds nothing: the probes already ask.
      const uint64_t later = 150;
      scheduler.onDataTimeOut(&later);
    }
    EXPECT_EQ(d.sentRanges(), (Ranges{anyData ? Range{0, 2} : Range{0, 1}, lost, lost, lost, lost, lost}));
    EXPECT_LE(scheduler.getInFlightRequests().size(), 1u);
    d.addChunk(105, lost.first);
    EXPECT_TRUE(d.buffer.isComplete());
    clock.advance(SFPRangeDownloadScheduler::kMaxQuietLimit);
    expectNoRequestFor(d, 6);
    scheduler.stop();
    scheduler.join();
  }
}

// A probe asks for no more than the first few missing chunks, however much is missing: a logger
// that only paused is not asked for the file again and again.
TEST(SFPRangeDownloadScheduler, ProbesAskForTheFirstMissingChunksOnly) {
  Download d(1000);
  ManualClock& clock = d.clock;
  auto& scheduler = d.make();
  scheduler.start();
  ASSERT_TRUE(d.requester.waitForCount(1));
  const uint64_t elapsed = 101;
  scheduler.onDataTimeOut(&elapsed);
  ASSERT_TRUE(d.requester.waitForCount(2));  // the stall: everything
  clock.advance(SFPRangeDownloadScheduler::kProbeInterval);
  ASSERT_TRUE(d.requester.waitForCount(3));
  expectNoRequestFor(d, 3);
  EXPECT_EQ(d.sentRanges(), (Ranges{{0, 1000}, {0, 1000}, {0, SFPFileBuffer::kMaxProbeChunks}}));
  scheduler.stop();
  scheduler.join();
}

// An empty file has nothing to request: no RC, hasRequested stays false, and a download
// waiting for the first request is released by stop.
TEST(SFPRangeDownloadScheduler, EmptyFileSendsNothingAndStopReleasesTheWaiter) {
  MemoryCache cache;
  SFPFileBuffer buffer(&cache, 0, kFileId);
  SFPErrorState errorState;
  RecordingRequester requester(buffer, 0);
  SFPRangeDownloadScheduler scheduler(&requester, &buffer, &errorState);
  EXPECT_TRUE(scheduler.getPendingRanges().empty());
  scheduler.start();
  bool requested = true;
  std::thread waiter([&] { requested = scheduler.waitForFirstRequest(kEventTimeout * 10); });
  scheduler.stop();
  waiter.join();
  scheduler.join();
  EXPECT_FALSE(requested);
  EXPECT_FALSE(scheduler.hasRequested());
  EXPECT_TRUE(requester.sent().empty());
}

TEST(SFPRangeDownloadScheduler, FailedSendCountsAsRequestedButLeavesNothingInFlight) {
  Download d(10);
  d.requester.failSend = true;
  auto& scheduler = d.make();
  ASSERT_TRUE(d.runUntil(1));
  EXPECT_TRUE(scheduler.hasRequested());
  EXPECT_TRUE(scheduler.getInFlightRequests().empty());
}

TEST(SFPRangeDownloadScheduler, StopAndJoinWithoutAThreadDoNothing) {
  Download d(10);
  auto& scheduler = d.make();
  scheduler.stop();
  scheduler.join();
  scheduler.join();
  EXPECT_FALSE(scheduler.isRunning());
  scheduler.start();
  EXPECT_TRUE(scheduler.isRunning());
  scheduler.stop();
  EXPECT_FALSE(scheduler.isRunning());
}

// Stands in for the client and the logger behind it: each request queues its chunks, which a
// reader thread delivers to the buffer, losing some on their first trip and doubling others.
class ServingRequester : public SFPChunkRequester {
 public:
  ServingRequester(SFPFileBuffer& buffer, uint16_t firstId) : buffer_(buffer), nextId_(firstId) {}
  int32_t sendRequestChunksMessage(uint32_t startChunk, uint32_t amountChunks, bool, const IdNote& onId) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint16_t id = nextId_++;
    buffer_.addRequest(id, startChunk, amountChunks);
    onId(id);
    for (uint32_t n = startChunk; n < startChunk + amountChunks; ++n) queue_.emplace_back(id, n);
    ++requests_;
    changed_.notify_all();
    return id;
  }
  // The next chunk to deliver; false when none came in time.
  bool next(std::pair<uint16_t, uint32_t>& out, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait && !changed_.wait_for(lock, kEventTimeout, [&] { return !queue_.empty(); })) return false;
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
  }
  size_t requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  SFPFileBuffer& buffer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint16_t nextId_;
  std::deque<std::pair<uint16_t, uint32_t>> queue_;
  size_t requests_ = 0;
};

// The scheduler's thread and a reader thread at once, message IDs wrapping on the way: every
// lost chunk is asked for again, through gap reports or a stall, until the file is whole.
TEST(SFPRangeDownloadScheduler, LossyTransferEndsByteExact) {
  constexpr uint32_t chunks = 3000;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<uint8_t> file(uint64_t{chunks} * kChunk);
  std::mt19937 random(seed);
  for (auto& b : file) b = static_cast<uint8_t>(random());

  MemoryCache cache;
  SFPFileBuffer buffer(&cache, file.size(), kFileId);
  SFPErrorState errorState;
  ServingRequester logger(buffer, 65400);
  SFPRangeDownloadScheduler scheduler(&logger, &buffer, &errorState);
  buffer.addListener(&scheduler);

  std::thread reader([&] {
    std::vector<bool> seen(chunks);
    std::pair<uint16_t, uint32_t> item;
    while (!buffer.isComplete()) {
      if (!logger.next(item, false)) {
        // Nothing more on its way: what a silent link makes the socket reader report.
        const uint64_t silence = 100;
        scheduler.onDataTimeOut(&silence);
        if (!logger.next(item, true)) return;
      }
      const auto [rc, n] = item;
      const bool firstTrip = !seen[n];
      seen[n] = true;
      if (firstTrip && random() % 100 < 5) continue;  // lost
      const SFPCompletionChunksMessage cc(1, rc, kFileId, n, 0, file.data() + uint64_t{n} * kChunk, kChunk);
      buffer.addCompletionChunk(cc);
      if (random() % 100 == 0) buffer.addCompletionChunk(cc);  // doubled
    }
  });
  scheduler.start();
  reader.join();
  scheduler.stop();
  scheduler.join();
  buffer.removeListener(&scheduler);

  ASSERT_TRUE(buffer.isComplete());
  EXPECT_GT(logger.requests(), 1u);
  EXPECT_GT(buffer.getRedundantChunkCount(), 0u);
  std::vector<uint8_t> got(file.size());
  cache.copyTo(got.data(), got.size());
  EXPECT_TRUE(got == file);
  EXPECT_FALSE(errorState.isSet());
}

testsupport::CapturedLines g_log;
void collectLog(const char* line) { g_log.add(line); }

// A failure ends only the thread: the error state carries it to the download, and a waiter
// for the first request is released at once.
TEST(SFPRangeDownloadScheduler, ThreadFailureIsRecordedInTheErrorState) {
  const struct {
    const char* name;
    std::function<void()> fail;
    std::string text;
    const char* logged;
  } cases[] = {
      {"client exception with text",
       [] { throw KRNXClientException(KRNXClientException::kProxyThreadEndedWithText, "link gone"); }, "link gone",
       nullptr},
      {"client exception of another code", [] { throw KRNXClientException(7, "ignored"); }, "", nullptr},
      {"anything else", [] { throw std::runtime_error("boom"); }, "",
       "SFPRangeDownloadScheduler thread crashed without Mini dump"},
  };
  ClientLogHandler::addLogListener(collectLog);
  for (const auto& c : cases) {
    g_log.take();
    Download d(10);
    d.requester.failWith = c.fail;
    auto& scheduler = d.make();
    scheduler.start();
    EXPECT_FALSE(scheduler.waitForFirstRequest(kEventTimeout * 10)) << c.name;
    scheduler.join();
    EXPECT_TRUE(d.errorState.isSet()) << c.name;
    EXPECT_EQ(d.errorState.getText(), c.text) << c.name;
    bool found = c.logged == nullptr;
    for (const auto& line : g_log.take())
      if (c.logged && line.find(c.logged) != std::string::npos &&
          line.find("SFPRangeDownloadScheduler::threadCode") != std::string::npos)
        found = true;
    EXPECT_TRUE(found) << c.name;
    EXPECT_TRUE(scheduler.isRunning()) << c.name;  // a failed thread leaves the flag set
  }
  ClientLogHandler::removeLogListener(collectLog);
}

}  // namespace
}  // namespace SFPRangeDownloadSchedulerTest

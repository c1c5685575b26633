#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "download/sfp/SFPCompletionChunksMessage.h"
#include "download/sfp/SFPFileBuffer.h"
#include "download/sfp/SFPFileBufferListener.h"
#include "messages/core/MemoryCache.h"

namespace SFPFileBufferTest {
namespace {

using Result = SFPFileBuffer::ChunkResult;
using Range = SFPFileBuffer::Range;
using Ranges = std::vector<Range>;
constexpr uint32_t kFileId = 42;
constexpr uint32_t kChunk = SFPFileBuffer::kChunkSize;

// Bytes that differ per chunk and per position, so a misplaced chunk or part shows.
std::vector<uint8_t> chunkBytes(uint32_t chunk, uint32_t size = kChunk, uint32_t from = 0) {
  std::vector<uint8_t> v(size);
  for (uint32_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>((chunk * 7 + (from + i) * 13) ^ ((from + i) >> 8));
  return v;
}

Result add(SFPFileBuffer& buffer, uint16_t rc, uint32_t chunk, const std::vector<uint8_t>& data, uint8_t counter = 0,
           uint32_t fileId = kFileId) {
  const SFPCompletionChunksMessage cc(1, rc, fileId, chunk, counter, data.data(), data.size());
  return buffer.addCompletionChunk(cc);
}

Result addChunk(SFPFileBuffer& buffer, uint16_t rc, uint32_t chunk) {
  return add(buffer, rc, chunk, chunkBytes(chunk));
}

std::vector<uint8_t> cacheBytes(const MemoryCache& cache, uint64_t offset, uint64_t n) {
  std::vector<uint8_t> out(n);
  out.resize(cache.read(offset, out.data(), n));
  return out;
}

// Records what the buffer tells its listeners.
class RecordingListener : public SFPFileBufferListener {
 public:
  void onMissingChunks(uint32_t first, uint32_t count) override { missing.emplace_back(first, count); }
  void onRequestFinished(uint16_t id) override { finished.push_back(id); }
  void onRequestStatus(uint16_t id, SFPRequestStatus status) override { statuses.emplace_back(id, status); }

  Ranges missing;
  std::vector<uint16_t> finished;
  std::vector<std::pair<uint16_t, SFPRequestStatus>> statuses;
};

TEST(SFPFileBuffer, ChunkCountCoversTheFileAndTheCacheHoldsWholeChunks) {
  const struct {
    uint64_t size;
    uint32_t chunks;
    Ranges missing;
  } cases[] = {
      {0, 0, {}},  // nothing to fetch: complete at once
      {1, 1, {{0, 1}}},
      {4096, 1, {{0, 1}}},
      {4097, 2, {{0, 2}}},
  };
  for (const auto& c : cases) {
    MemoryCache cache;
    SFPFileBuffer buffer(&cache, c.size, kFileId);
    EXPECT_EQ(buffer.getNumChunks(), c.chunks) << c.size;
    EXPECT_EQ(cache.getSize(), uint64_t{c.chunks} * kChunk) << c.size;
    EXPECT_EQ(buffer.isComplete(), c.chunks == 0) << c.size;
    EXPECT_EQ(buffer.getMissingRanges(), c.missing) << c.size;
  }
}

// Past 65535 chunks a 16-bit count wraps (65537 chunks would be 1); the whole file must stay
// requestable and its last chunk storable.
TEST(SFPFileBuffer, FilesBeyondSixteenBitChunkCountsKeepEveryChunk) {
  MemoryCache cache;
  const uint64_t size = 65536ull * kChunk + 1;
  SFPFileBuffer buffer(&cache, size, kFileId);
  EXPECT_EQ(buffer.getNumChunks(), 65537u);
  EXPECT_EQ(buffer.getMissingRanges(), (Ranges{{0, 65537}}));
  buffer.addRequest(9, 0, 65537);
  EXPECT_EQ(addChunk(buffer, 9, 65536), Result::NewChunk);
  EXPECT_EQ(cacheBytes(cache, 65536ull * kChunk, kChunk), chunkBytes(65536));
  EXPECT_EQ(buffer.getMissingRanges(), (Ranges{{0, 65536}}));
}

TEST(SFPFileBuffer, FileWithMoreChunksThanARequestCanNameIsRefused) {
  MemoryCache cache;
  EXPECT_THROW(SFPFileBuffer(&cache, (SFPFileBuffer::kMaxChunks + 1) * kChunk, kFileId), std::length_error);
  EXPECT_EQ(cache.getSize(), 0u);
}

TEST(SFPFileBuffer, SameFullChunkTwiceIsRedundantAndWrittenOnce) {
  MemoryCache cache;
  SFPFileBuffer buffer(&cache, 3 * kChunk, kFileId);
  EXPECT_EQ(addChunk(buffer, 1, 1), Result::NewChunk);
  EXPECT_EQ(add(buffer, 1, 1, std::vector<uint8_t>(kChunk, 0xAA)), Result::Duplicate);
  EXPECT_EQ(buffer.getRedundantChunkCount(), 1u);
  EXPECT_EQ(buffer.getReceivedChunkCount(), 1u);
  EXPECT_EQ(cacheBytes(cache, kChunk, kChunk), chunkBytes(1));
  EXPECT_EQ(cacheBytes(cache, 0, kChunk), std::vector<uint8_t>(kChunk, 0));
}

// Whatever the network sends is checked against the file before it is stored or moves a
// request record: nothing is written, no gap is reported, the CC counts as stale.
TEST(SFPFileBuffer, ChunksThatDoNotFitTheFileAreRefusedAsStale) {
  const struct {
    const char* name;
    uint32_t chunk;
    uint32_t size;
    uint32_t fileId;
  } cases[] = {
      {"chunk number at the chunk count", 16, kChunk, kFileId},
      {"chunk number far beyond the file", 0xFFFFFFF0u, kChunk, kFileId},
      {"largest chunk number", 0xFFFFFFFFu, 100, kFileId},
      {"more data than a chunk", 3, kChunk + 1, kFileId},
      {"no data", 3, 0, kFileId},
      {"another file", 3, kChunk, kFileId + 1},
  };
  for (const auto& c : cases) {
    MemoryCache cache;
    SFPFileBuffer buffer(&cache, 16 * kChunk, kFileId);
    RecordingListener listener;
    buffer.addListener(&listener);
    buffer.addRequest(5, 0, 16);
    EXPECT_EQ(add(buffer, 5, c.chunk, chunkBytes(c.chunk, c.size), 0, c.fileId), Result::Stale) << c.name;
    EXPECT_EQ(buffer.getStaleChunkCount(), 1u) << c.name;
    EXPECT_EQ(buffer.getReceivedChunkCount(), 0u) << c.name;
    EXPECT_TRUE(listener.missing.empty()) << c.name;
    EXPECT_EQ(cache.getSize(), 16u * kChunk) << c.name;
    EXPECT_EQ(cacheBytes(cache, 0, 16 * kChunk), std::vector<uint8_t>(16 * kChunk, 0)) << c.name;
    SFPFileBuffer::RangeAndLastReceived record;
    ASSERT_TRUE(buffer.getRequest(5, record)) << c.name;
    EXPECT_EQ(record.lastReceived, 0xFFFFFFFFu) << c.name;
    // The next proper chunk still reports from the start of the request.
    EXPECT_EQ(addChunk(buffer, 5, 2), Result::NewChunk) << c.name;
    EXPECT_EQ(listener.missing, (Ranges{{0, 2}})) << c.name;
  }
}

TEST(SFPFileBuffer, RequestsAreRecordedAndCounted) {
  MemoryCache cache;
  SFPFileBuffer buffer(&cache, 100 * kChunk, kFileId);
  buffer.addRequest(700, 0, 100);
  buffer.addRequest(701, 40, 10);
  buffer.addRequest(701, 60, 5);  // same ID again: the record is replaced
  EXPECT_EQ(buffer.getRequestCount(), 3u);
  EXPECT_EQ(buffer.getRequestedChunkCount(), 115u);
  EXPECT_EQ(buffer.getFirstRequestMessageId(), 700);
  SFPFileBuffer::RangeAndLastReceived record;
  ASSERT_TRUE(buffer.getRequest(700, record));
  EXPECT_EQ(record.firstChunk, 0u);
  EXPECT_EQ(record.count, 100u);
  EXPECT_EQ(record.lastReceived, 0xFFFFFFFFu);  // expects chunk 0 next
  ASSERT_TRUE(buffer.getRequest(701, record));
  EXPECT_EQ(record.firstChunk, 60u);
  EXPECT_EQ(record.lastReceived, 59u);
  EXPECT_FALSE(buffer.getRequest(702, record));
}

// Gaps a request should have filled, as the listener hears them. Each case sends its requests,
// then chunks as (RC message ID, chunk number). A logger may serve several requests at once: a
// later request's data says only that the older ones have started, never that their tails
// were lost.
TEST(SFPFileBuffer, GapsAreReportedOnlyFromEvidence) {
  struct Request {
    uint16_t id;
    uint32_t first;
    uint32_t count;
  };
  const struct {
    const char* name;
    std::vector<Request> requests;
    std::vector<std::pair<uint16_t, uint32_t>> chunks;
    Ranges missing;
    std::vector<uint16_t> finished;  // in the order told; their records are gone
  } cases[] = {
      {"gap inside one request", {{7, 0, 16}}, {{7, 0}, {7, 1}, {7, 4}}, {{2, 2}}, {}},
      {"late chunk behind the mark reports nothing again", {{3, 0, 16}}, {{3, 0}, {3, 5}, {3, 3}, {3, 6}}, {{1, 4}}, {}},
      {"the last chunk finishes a request", {{50, 0, 3}}, {{50, 0}, {50, 2}}, {{1, 1}}, {50}},
      {"a later request's data leaves an older one's unreceived tail alone",
       {{10, 0, 16}, {11, 16, 16}},
       {{10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 4}, {10, 5}, {10, 6}, {10, 7}, {11, 16}},
       {},
       {}},
      {"an older request that delivered nothing has lost its first chunk",
       {{20, 0, 8}, {21, 8, 8}},
       {{21, 8}},
       {{0, 1}},
       {}},
      {"lost single-chunk requests end with the next request's data",
       {{30, 5, 1}, {31, 9, 1}, {32, 12, 1}},
       {{32, 12}},
       {{5, 1}, {9, 1}},
       {30, 31, 32}},
      {"after the ID wraps a small ID is later than a large one", {{65534, 0, 1}, {2, 16, 1}}, {{2, 16}}, {{0, 1}},
       {65534, 2}},
      {"a large ID before the wrap is not later than a small one after it",
       {{2, 16, 1}, {65534, 0, 1}},
       {{65534, 0}},
       {},
       {65534}},
      {"gaps skip chunks that came through another request",
       {{40, 0, 8}, {41, 2, 1}},
       {{40, 0}, {41, 2}, {40, 4}},
       {{1, 1}, {3, 1}},
       {41}},
      {"chunk outside its request's range moves nothing", {{5, 0, 4}}, {{5, 30}, {5, 0}, {5, 2}}, {{1, 1}}, {}},
      {"chunk of an unknown request is stored but reports nothing", {{5, 0, 4}}, {{6, 9}, {5, 1}}, {{0, 1}}, {}},
  };
  for (const auto& c : cases) {
    MemoryCache cache;
    SFPFileBuffer buffer(&cache, 32 * kChunk, kFileId);
    RecordingListener listener;
    buffer.addListener(&listener);
    for (const auto& r : c.requests) buffer.addRequest(r.id, r.first, r.count);
    for (const auto& [rc, chunk] : c.chunks) EXPECT_EQ(addChunk(buffer, rc, chunk), Result::NewChunk) << c.name;
    EXPECT_EQ(listener.missing, c.missing) << c.name;
    EXPECT_EQ(listener.finished, c.finished) << c.name;
    for (const auto& r : c.requests) {
      SFPFileBuffer::RangeAndLastReceived record;
      const bool finished = std::find(c.finished.begin(), c.finished.end(), r.id) != c.finished.end();
      EXPECT_EQ(buffer.getRequest(r.id, record), !finished) << c.name << " request " << r.id;
      EXPECT_EQ(buffer.isRequestDone(r.id), finished) << c.name << " request " << r.id;
    }
    for (const auto& [rc, chunk] : c.chunks)
      EXPECT_EQ(cacheBytes(cache, uint64_t{chunk} * kChunk, kChunk), chunkBytes(chunk));
  }
}

// A refused request delivers nothing: it is done, and later data does not report it lost.
// Forgotten requests (everything missing was asked for again) report nothing either, and their
// chunks count as late.
TEST(SFPFileBuffer, RefusedAndForgottenRequestsReportNoGaps) {
  MemoryCache cache;
  SFPFileBuffer buffer(&cache, 32 * kChunk, kFileId);
  RecordingListener listener;
  buffer.addListener(&listener);
  buffer.addRequest(1, 0, 4);
  buffer.addRequest(2, 4, 4);
  buffer.setRequestStatus(1, SFPRequestStatus::NACK);
  EXPECT_TRUE(buffer.isRequestDone(1));
  EXPECT_EQ(addChunk(buffer, 2, 4), Result::NewChunk);
  EXPECT_TRUE(listener.missing.empty());

  buffer.addRequest(3, 8, 4);
  buffer.forgetRequests();
  buffer.addRequest(4, 12, 4);
  EXPECT_FALSE(buffer.isRequestDone(3));
  EXPECT_EQ(addChunk(buffer, 4, 13), Result::NewChunk);  // 12 lost: reported
  EXPECT_EQ(addChunk(buffer, 3, 10), Result::NewChunk);  // 8 and 9 not: its record is gone
  EXPECT_EQ(listener.missing, (Ranges{{12, 1}}));
  EXPECT_EQ(buffer.getLateChunkCount(), 1u);
}

// An older request with a short rest that stays silent while later requests deliver more than
// a few chunks for each request the logger may be serving has lost its rest; a little less,
// and it may still be on its way. Copies of chunks count as a request's chunks: two requests
// that stream the same chunks keep each other alive. A long rest is never called lost here.
TEST(SFPFileBuffer, SilenceWhileLaterRequestsDeliverShowsAShortRestLost) {
  const uint32_t limit = SFPFileBuffer::kBurstChunks * (SFPFileBuffer::kServedRequests + 1);
  const struct {
    const char* name;
    uint32_t count;       // of the older request
    uint32_t later;       // chunks of the later request
    bool copyInBetween;   // the older request delivers a copy halfway
    bool lost;
  } cases[] = {
      {"at the limit", 20, limit, false, false},
      {"past the limit", 20, limit + 1, false, true},
      {"a copy halfway keeps it alive", 20, limit + 1, true, false},
      {"a long rest", 200, 2 * limit, false, false},
  };
  for (const auto& c : cases) {
    MemoryCache cache;
    SFPFileBuffer buffer(&cache, 400 * kChunk, kFileId);
    RecordingListener listener;
    buffer.addListener(&listener);
    buffer.addRequest(1, 0, c.count);
    buffer.addRequest(2, 200, 200);
    addChunk(buffer, 1, 0);
    for (uint32_t i = 0; i < c.later; ++i) {
      if (c.copyInBetween && i == c.later / 2) {
        EXPECT_EQ(addChunk(buffer, 1, 0), Result::Duplicate);
      }
      addChunk(buffer, 2, 200 + i);
    }
    EXPECT_EQ(listener.missing, (c.lost ? Ranges{{1, c.count - 1}} : Ranges{})) << c.name;
    EXPECT_EQ(buffer.isRequestDone(1), c.lost) << c.name;
  }
}

// The data stream went quiet: requests with little left are done and their rest is asked for;
// of one with much left only its next chunks, and its chunks coming after all count as late.
TEST(SFPFileBuffer, QuietClosesShortRequestsAndProbesLongOnes) {
  MemoryCache cache;
  SFPFileBuffer buffer(&cache, 400 * kChunk, kFileId);
  RecordingListener listener;
  buffer.addListener(&listener);
  buffer.addRequest(1, 0, 200);
  for (uint32_t chunk = 0; chunk < 10; ++chunk) addChunk(buffer, 1, chunk);
  buffer.addRequest(2, 300, 5);
  addChunk(buffer, 2, 300);
  EXPECT_EQ(buffer.closeQuietRequests(), (std::vector<uint16_t>{1}));
  EXPECT_EQ(listener.missing, (Ranges{{10, 64}, {301, 4}}));
  EXPECT_EQ(listener.finished, (std::vector<uint16_t>{2}));
  EXPECT_FALSE(buffer.isRequestDone(1));
  EXPECT_EQ(buffer.getLateChunkCount(), 0u);
  addChunk(buffer, 1, 10);
  addChunk(buffer, 2, 301);
  EXPECT_EQ(buffer.getLateChunkCount(), 2u);
}

TEST(SFPFileBuffer, MessageIdOrderWrapsAround) {
  const struct {
    uint16_t a, b;
    bool later;
  } cases[] = {
      {11, 10, true},    {10, 11, false},  {10, 10, false},   {2, 65534, true},
      {65534, 2, false}, {0, 65535, true}, {0x7FFF, 0, true}, {0x8000, 0, false},  // half the circle apart: not ordered
  };
  for (const auto& c : cases) EXPECT_EQ(SFPFileBuffer::isLaterMessageId(c.a, c.b), c.later) << c.a << " after " << c.b;
}

TEST(SFPFileBuffer, MissingRangesListEveryRunNotReceived) {
  MemoryCache cache;
  SFPFileBuffer buffer(&cache, 12 * kChunk, kFileId);
  for (uint32_t chunk : {0, 1, 2, 5, 6, 9}) addChunk(buffer, 1, chunk);
  EXPECT_EQ(buffer.getMissingRanges(), (Ranges{{3, 2}, {7, 2}, {10, 2}}));
  for (uint32_t chunk : {3, 4, 7, 8, 10, 11}) addChunk(buffer, 1, chunk);
  EXPECT_TRUE(buffer.isComplete());
  EXPECT_TRUE(buffer.getMissingRanges().empty());
}

// Against a plain walk, over sets that cross 64-chunk word borders.
TEST(SFPFileBuffer, MissingRangesMatchAPlainWalk) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 20; ++round) {
    const uint32_t chunks = 1 + random() % 300;
    MemoryCache cache;
    SFPFileBuffer buffer(&cache, uint64_t{chunks} * kChunk - random() % kChunk, kFileId);
    std::vector<bool> got(chunks);
    const uint32_t density = random() % 100;
    const std::vector<uint8_t> data(kChunk, 1);
    for (uint32_t i = 0; i < chunks; ++i)
      if (random() % 100 < density) got[i] = add(buffer, 1, i, data) == Result::NewChunk;
    Ranges expected;
    for (uint32_t i = 0; i < chunks; ++i) {
      if (got[i]) continue;
      if (!expected.empty() && expected.back().first + expected.back().second == i)
        ++expected.back().second;
      else
        expected.emplace_back(i, 1);
    }
    EXPECT_EQ(buffer.getMissingRanges(), expected) << "round " << round;
  }
}

// Chunks sent in parts, as (chunkCounter, size, offset of its bytes in the chunk) in arrival
// order. Parts of any sizes complete the chunk once they add up to it; a copy of a part cut
// short or running on is kept beside the part and never taken in its place.
TEST(SFPFileBuffer, PartsAssembleInCounterOrderOnceTheyMakeOneChunk) {
  struct Part {
    uint8_t counter;
    uint32_t size;
    uint32_t from;
    Result result;
  };
  const struct {
    const char* name;
    std::vector<Part> parts;
    bool complete;
    uint64_t redundant;
    uint64_t stale;
  } cases[] = {
      {"two halves", {{0, 2048, 0, Result::NewPart}, {1, 2048, 2048, Result::NewChunk}}, true, 0, 0},
      {"halves in reverse", {{1, 2048, 2048, Result::NewPart}, {0, 2048, 0, Result::NewChunk}}, true, 0, 0},
      {"three parts of one datagram each",
       {{0, 1400, 0, Result::NewPart}, {1, 1400, 1400, Result::NewPart}, {2, 1296, 2800, Result::NewChunk}},
       true,
       0,
       0},
      {"same part twice", {{0, 1400, 0, Result::NewPart}, {0, 1400, 0, Result::Duplicate}}, false, 1, 0},
      {"part after the chunk completed",
       {{0, 2048, 0, Result::NewPart}, {1, 2048, 2048, Result::NewChunk}, {2, 100, 0, Result::Duplicate}},
       true,
       1,
       0},
      {"full size part goes the full-chunk way whatever its counter", {{3, 4096, 0, Result::NewChunk}}, true, 0, 0},
      // Parts of two splits: the table can never make one chunk, so it is dropped and the
      // retransmission completes the chunk.
      {"parts of two splits dropped, retransmission completes",
       {{0, 2048, 0, Result::NewPart},
        {1, 1472, 1472, Result::NewPart},
        {2, 1472, 2944, Result::Stale},
        {0, 1400, 0, Result::NewPart},
        {1, 1400, 1400, Result::NewPart},
        {2, 1296, 2800, Result::NewChunk}},
       true,
       0,
       1},
      {"a cut copy that came first is replaced by the whole part",
       {{0, 1000, 0, Result::NewPart},
        {1, 1472, 1472, Result::NewPart},
        {2, 1152, 2944, Result::NewPart},
        {0, 1472, 0, Result::NewChunk}},
       true,
       0,
       0},
      {"a cut copy never replaces the part",
       {{0, 1472, 0, Result::NewPart},
        {0, 700, 0, Result::Duplicate},
        {1, 1472, 1472, Result::NewPart},
        {2, 1152, 2944, Result::NewChunk}},
       true,
       1,
       0},
      {"a copy running on never replaces the part",
       {{0, 1472, 0, Result::NewPart},
        {0, 2000, 0, Result::Duplicate},
        {1, 1472, 1472, Result::NewPart},
        {1, 1600, 1472, Result::Duplicate},
        {2, 1152, 2944, Result::NewChunk}},
       true,
       2,
       0},
      {"a copy running on before the part",
       {{1, 2000, 1472, Result::NewPart},
        {0, 1472, 0, Result::NewPart},
        {1, 1472, 1472, Result::Duplicate},
        {2, 1152, 2944, Result::NewChunk}},
       true,
       1,
       0},
      {"unequal parts, the longest last", {{0, 1365, 0, Result::NewPart}, {1, 1365, 1365, Result::NewPart},
                                           {2, 1366, 2730, Result::NewChunk}}, true, 0, 0},
      {"unequal parts, the longest first", {{2, 1365, 2731, Result::NewPart}, {0, 1366, 0, Result::NewPart},
                                            {1, 1365, 1366, Result::NewChunk}}, true, 0, 0},
      {"five unequal parts",
       {{0, 819, 0, Result::NewPart}, {1, 819, 819, Result::NewPart}, {2, 819, 1638, Result::NewPart},
        {3, 819, 2457, Result::NewPart}, {4, 820, 3276, Result::NewChunk}},
       true,
       0,
       0},
      {"unequal parts with a copy cut short by one byte",
       {{0, 1365, 0, Result::NewPart}, {2, 1365, 2730, Result::NewPart}, {1, 1365, 1365, Result::NewPart},
        {2, 1366, 2730, Result::NewChunk}},
       true,
       0,
       0},
      // Copies that make two splits add up: which is right cannot be told, so the table is
      // dropped and the chunk's next transmission completes it.
      {"parts adding up two ways dropped, retransmission completes",
       {{0, 1365, 0, Result::NewPart},
        {0, 1366, 0, Result::Duplicate},
        {2, 1365, 2731, Result::NewPart},
        {2, 1366, 2730, Result::Duplicate},
        {1, 1365, 1365, Result::Stale},
        {0, 1365, 0, Result::NewPart},
        {1, 1365, 1365, Result::NewPart},
        {2, 1366, 2730, Result::NewChunk}},
       true,
       2,
       1},
      {"a cut last part does not complete the chunk",
       {{0, 2048, 0, Result::NewPart}, {1, 2000, 2048, Result::NewPart}},
       false,
       0,
       0},
  };
  for (const auto& c : cases) {
    MemoryCache cache;
    SFPFileBuffer buffer(&cache, 8 * kChunk, kFileId);
    buffer.addRequest(4, 0, 8);
    for (const auto& p : c.parts)
      EXPECT_EQ(add(buffer, 4, 5, chunkBytes(5, p.size, p.from), p.counter), p.result)
          << c.name << " part " << int(p.counter) << " of " << p.size;
    EXPECT_EQ(buffer.isComplete(), false) << c.name;
    EXPECT_EQ(buffer.getReceivedChunkCount(), c.complete ? 1u : 0u) << c.name;
    EXPECT_EQ(buffer.getRedundantChunkCount(), c.redundant) << c.name;
    EXPECT_EQ(buffer.getStaleChunkCount(), c.stale) << c.name;
    if (c.complete) {
      EXPECT_EQ(cacheBytes(cache, 5 * kChunk, kChunk), chunkBytes(5)) << c.name;
    }
    EXPECT_EQ(cacheBytes(cache, 4 * kChunk, kChunk), std::vector<uint8_t>(kChunk, 0)) << c.name;
    EXPECT_EQ(cacheBytes(cache, 6 * kChunk, kChunk), std::vector<uint8_t>(kChunk, 0)) << c.name;
  }
}

// Once a whole chunk has come in one copy of each part, its sizes are the logger's split: a
// later chunk is taken only from copies of those sizes, even when damaged copies of other sizes
// add up to a chunk first; a split of another number of parts that comes clean is taken too.
TEST(SFPFileBuffer, AKnownSplitTakesPartsOnlyWithTheSizesItGives) {
  MemoryCache cache;
  SFPFileBuffer buffer(&cache, 8 * kChunk, kFileId);
  buffer.addRequest(4, 0, 8);
  const auto part = [&](uint32_t chunk, uint8_t counter, uint32_t size, uint32_t from) {
    return add(buffer, 4, chunk, chunkBytes(chunk, size, from), counter);
  };
  EXPECT_EQ(part(0, 0, 1365, 0), Result::NewPart);
  EXPECT_EQ(part(0, 1, 1365, 1365), Result::NewPart);
  EXPECT_EQ(part(0, 2, 1366, 2730), Result::NewChunk);
  // Part 0 running on by a byte, part 2 cut short by one: they add up, yet are not the split.
  EXPECT_EQ(part(1, 0, 1366, 0), Result::NewPart);
  EXPECT_EQ(part(1, 1, 1365, 1365), Result::NewPart);
  EXPECT_EQ(part(1, 2, 1365, 2730), Result::NewPart);
  EXPECT_EQ(buffer.getReceivedChunkCount(), 1u);
  EXPECT_EQ(part(1, 0, 1365, 0), Result::Duplicate);
  EXPECT_EQ(part(1, 2, 1366, 2730), Result::NewChunk);
  // A split of five parts, clean.
  for (uint8_t counter = 0; counter < 5; ++counter)
    EXPECT_EQ(part(2, counter, counter == 4 ? 820 : 819, counter * 819u), counter == 4 ? Result::NewChunk : Result::NewPart);
  EXPECT_EQ(buffer.getReceivedChunkCount(), 3u);
  for (uint32_t chunk = 0; chunk < 3; ++chunk)
    EXPECT_EQ(cacheBytes(cache, chunk * kChunk, kChunk), chunkBytes(chunk)) << "chunk " << chunk;
}

// The last chunk of a file that ends inside it, sent without padding (exactly the bytes
// left), padded, or in parts of either kind: it completes the file once its bytes are there.
TEST(SFPFileBuffer, LastChunkCompletesWithTheBytesLeftWithOrWithoutPadding) {
  struct Part {
    uint8_t counter;
    uint32_t size;
    uint32_t from;
    Result result;
  };
  const struct {
    const char* name;
    uint64_t fileSize;
    std::vector<Part> parts;  // of the last chunk
    bool complete;
  } cases[] = {
      {"1-byte file, 1 byte", 1, {{0, 1, 0, Result::NewChunk}}, true},
      {"1-byte file, padded", 1, {{0, 4096, 0, Result::NewChunk}}, true},
      {"4097-byte file, 1 byte", 4097, {{0, 1, 0, Result::NewChunk}}, true},
      {"3000 bytes left, one datagram", 3 * 4096 + 3000, {{0, 3000, 0, Result::NewChunk}}, true},
      {"3000 bytes left in parts",
       3 * 4096 + 3000,
       {{2, 56, 2944, Result::NewPart}, {0, 1472, 0, Result::NewPart}, {1, 1472, 1472, Result::NewChunk}},
       true},
      {"100 bytes left, padded parts",
       3 * 4096 + 100,
       {{0, 1472, 0, Result::NewPart}, {1, 1472, 1472, Result::NewPart}, {2, 1152, 2944, Result::NewChunk}},
       true},
      {"3000 bytes left, unequal padded parts",
       3 * 4096 + 3000,
       {{0, 1365, 0, Result::NewPart}, {2, 1366, 2730, Result::NewPart}, {1, 1365, 1365, Result::NewChunk}},
       true},
      {"3000 bytes left, unequal parts",
       3 * 4096 + 3000,
       {{0, 1000, 0, Result::NewPart}, {1, 1000, 1000, Result::NewPart}, {2, 1000, 2000, Result::NewChunk}},
       true},
      {"3000 bytes left, padded, the last part cut at the file's end",
       3 * 4096 + 3000,
       {{0, 1472, 0, Result::NewPart}, {1, 1472, 1472, Result::NewPart}, {2, 56, 2944, Result::NewChunk}},
       true},
      {"3000 bytes left, a copy cut short", 3 * 4096 + 3000, {{0, 2999, 0, Result::NewPart}}, false},
  };
  for (const auto& c : cases) {
    MemoryCache cache;
    SFPFileBuffer buffer(&cache, c.fileSize, kFileId);
    const uint32_t last = buffer.getNumChunks() - 1;
    buffer.addRequest(4, 0, last + 1);
    for (uint32_t chunk = 0; chunk < last; ++chunk) EXPECT_EQ(addChunk(buffer, 4, chunk), Result::NewChunk) << c.name;
    for (const auto& p : c.parts) {
      // A padded part past the file's end carries zeros there.
      std::vector<uint8_t> bytes = chunkBytes(last, p.size, p.from);
      const uint64_t left = c.fileSize - uint64_t{last} * kChunk;
      for (uint32_t i = 0; i < p.size; ++i)
        if (p.from + i >= left) bytes[i] = 0;
      EXPECT_EQ(add(buffer, 4, last, bytes, p.counter), p.result) << c.name << " part " << int(p.counter);
    }
    EXPECT_EQ(buffer.isComplete(), c.complete) << c.name;
    if (c.complete) {
      const uint64_t left = c.fileSize - uint64_t{last} * kChunk;
      std::vector<uint8_t> expected = chunkBytes(last, static_cast<uint32_t>(left));
      EXPECT_EQ(cacheBytes(cache, uint64_t{last} * kChunk, left), expected) << c.name;
    }
  }
}

TEST(SFPFileBuffer, CompletedPartsCloseGapsLikeAWholeChunk) {
  MemoryCache cache;
  SFPFileBuffer buffer(&cache, 8 * kChunk, kFileId);
  RecordingListener listener;
  buffer.addListener(&listener);
  buffer.addRequest(4, 0, 8);
  EXPECT_EQ(add(buffer, 4, 3, chunkBytes(3, 2048), 0), Result::NewPart);
  EXPECT_TRUE(listener.missing.empty());  // a part alone moves no request record
  EXPECT_EQ(add(buffer, 4, 3, chunkBytes(3, 2048, 2048), 1), Result::NewChunk);
  EXPECT_EQ(listener.missing, (Ranges{{0, 3}}));
  // A whole chunk that arrives after some parts replaces them.
  EXPECT_EQ(add(buffer, 4, 6, chunkBytes(6, 1000), 0), Result::NewPart);
  EXPECT_EQ(addChunk(buffer, 4, 6), Result::NewChunk);
  EXPECT_EQ(add(buffer, 4, 6, chunkBytes(6, 3096, 1000), 1), Result::Duplicate);
  EXPECT_EQ(cacheBytes(cache, 6 * kChunk, kChunk), chunkBytes(6));
}

TEST(SFPFileBuffer, StatusesReachListenersAndFailOnlyForGood) {
  const struct {
    SFPRequestStatus status;
    bool failed;
  } cases[] = {
      {SFPRequestStatus::UNDEFINED, false},
      {SFPRequestStatus::ACK, false},
      {SFPRequestStatus::NACK, false},
      {SFPRequestStatus::ERROR, true},
      {SFPRequestStatus::INVALID_FILE, true},
      {SFPRequestStatus::SOCKET_ERROR, true},
      {SFPRequestStatus::NO_SM_RESPONSE, false},
      {SFPRequestStatus::NO_CHUNK_DATA_RECEIVED, false},
      {SFPRequestStatus::SOCKET_SELECT_HANGUP, true},
  };
  MemoryCache cache;
  SFPFileBuffer buffer(&cache, kChunk, kFileId);
  EXPECT_EQ(buffer.getStatus(), SFPRequestStatus::UNDEFINED);
  RecordingListener listener;
  buffer.addListener(&listener);
  for (const auto& c : cases) {
    buffer.setRequestStatus(77, c.status);
    EXPECT_EQ(buffer.getStatus(), c.status);
    EXPECT_EQ(buffer.hasFailed(), c.failed) << static_cast<int>(c.status);
    ASSERT_FALSE(listener.statuses.empty());
    EXPECT_EQ(listener.statuses.back(), std::make_pair(uint16_t{77}, c.status));
  }
  // setStatus (a failed send) tells no listener.
  buffer.setStatus(SFPRequestStatus::ACK);
  EXPECT_EQ(listener.statuses.size(), std::size(cases));
}

TEST(SFPFileBuffer, RemoveListenerTakesOnlyTheFirstEqualEntry) {
  MemoryCache cache;
  SFPFileBuffer buffer(&cache, kChunk, kFileId);
  RecordingListener listener;
  buffer.addListener(&listener);
  buffer.addListener(&listener);
  buffer.removeListener(&listener);
  buffer.setRequestStatus(1, SFPRequestStatus::ACK);
  EXPECT_EQ(listener.statuses.size(), 1u);
  buffer.removeListener(&listener);
  buffer.removeListener(&listener);  // none left: nothing happens
  buffer.setRequestStatus(1, SFPRequestStatus::ACK);
  EXPECT_EQ(listener.statuses.size(), 1u);
}

}  // namespace
}  // namespace SFPFileBufferTest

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

// Records what the buffer tells its listeners; takeRequestsBefore answers from a table.
class RecordingListener : public SFPFileBufferListener {
 public:
  void onMissingChunks(uint32_t first, uint32_t count) override { missing.emplace_back(first, count); }
  std::vector<uint16_t> takeRequestsBefore(uint16_t id) override {
    asked.push_back(id);
    const auto it = answers.find(id);
    return it == answers.end() ? std::vector<uint16_t>{} : it->second;
  }
  void onRequestStatus(uint16_t id, SFPRequestStatus status) override { statuses.emplace_back(id, status); }

  Ranges missing;
  std::vector<uint16_t> asked;
  std::map<uint16_t, std::vector<uint16_t>> answers;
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
// then chunks as (RC message ID, chunk number).
TEST(SFPFileBuffer, GapsWithinAndBetweenRequestsReachTheListener) {
  struct Request {
    uint16_t id;
    uint32_t first;
    uint32_t count;
  };
  const struct {
    const char* name;
    std::vector<Request> requests;
    std::map<uint16_t, std::vector<uint16_t>> answers;  // takeRequestsBefore
    std::vector<std::pair<uint16_t, uint32_t>> chunks;
    Ranges missing;
    std::vector<uint16_t> asked;
    std::vector<uint16_t> closed;  // records gone at the end
  } cases[] = {
      {"gap inside one request", {{7, 0, 16}}, {}, {{7, 0}, {7, 1}, {7, 4}}, {{2, 2}}, {}, {}},
      {"late chunk lowers the mark", {{3, 0, 16}}, {}, {{3, 0}, {3, 5}, {3, 3}, {3, 6}}, {{1, 4}, {4, 2}}, {}, {}},
      {"later request closes the older one with its tail",
       {{10, 0, 16}, {11, 16, 16}},
       {{11, {10}}},
       {{10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 4}, {10, 5}, {10, 6}, {10, 7}, {11, 16}},
       {{8, 8}},
       {11},
       {10}},
      {"closed request that got nothing reports all of it",
       {{20, 0, 8}, {21, 8, 8}},
       {{21, {20}}},
       {{20, 0}, {21, 8}},  // the first chunk makes 20 the last request; only then can 21 be later
       {{1, 7}},
       {21},
       {20}},
      {"after the ID wraps a small ID is later than a large one",
       {{65534, 0, 16}, {2, 16, 16}},
       {{2, {65534}}},
       {{65534, 0}, {65534, 1}, {65534, 2}, {65534, 3}, {2, 16}},
       {{4, 12}},
       {2},
       {65534}},
      {"a large ID before the wrap is not later than a small one after it",
       {{65534, 0, 16}, {2, 16, 16}},
       {{65534, {2}}},
       {{2, 16}, {65534, 0}},
       {},
       {},
       {}},
      {"chunk outside its request's range moves nothing", {{5, 0, 4}}, {}, {{5, 30}, {5, 0}, {5, 2}}, {{1, 1}}, {}, {}},
      {"chunk of an unknown request is stored but reports nothing",
       {{5, 0, 4}},
       {},
       {{6, 9}, {5, 1}},
       {{0, 1}},
       {},
       {}},
  };
  for (const auto& c : cases) {
    MemoryCache cache;
    SFPFileBuffer buffer(&cache, 32 * kChunk, kFileId);
    RecordingListener listener;
    listener.answers = c.answers;
    buffer.addListener(&listener);
    for (const auto& r : c.requests) buffer.addRequest(r.id, r.first, r.count);
    for (const auto& [rc, chunk] : c.chunks) EXPECT_EQ(addChunk(buffer, rc, chunk), Result::NewChunk) << c.name;
    EXPECT_EQ(listener.missing, c.missing) << c.name;
    EXPECT_EQ(listener.asked, c.asked) << c.name;
    for (const auto& r : c.requests) {
      SFPFileBuffer::RangeAndLastReceived record;
      const bool closed = std::find(c.closed.begin(), c.closed.end(), r.id) != c.closed.end();
      EXPECT_EQ(buffer.getRequest(r.id, record), !closed) << c.name << " request " << r.id;
    }
    for (const auto& [rc, chunk] : c.chunks)
      EXPECT_EQ(cacheBytes(cache, uint64_t{chunk} * kChunk, kChunk), chunkBytes(chunk));
  }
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

// Chunks sent in parts, as (chunkCounter, size) in arrival order; a part's bytes are the
// chunk's bytes at the offset its counter's predecessors give.
TEST(SFPFileBuffer, PartsAssembleInCounterOrderOnceTheyMakeOneChunk) {
  struct Part {
    uint8_t counter;
    uint32_t size;
    Result result;
  };
  const struct {
    const char* name;
    std::vector<Part> parts;
    bool complete;
    uint64_t redundant;
    uint64_t stale;
  } cases[] = {
      {"two halves", {{0, 2048, Result::NewPart}, {1, 2048, Result::NewChunk}}, true, 0, 0},
      {"halves in reverse", {{1, 2048, Result::NewPart}, {0, 2048, Result::NewChunk}}, true, 0, 0},
      {"three parts of one datagram each",
       {{0, 1400, Result::NewPart}, {1, 1400, Result::NewPart}, {2, 1296, Result::NewChunk}},
       true,
       0,
       0},
      {"same part twice", {{0, 1400, Result::NewPart}, {0, 1400, Result::Duplicate}}, false, 1, 0},
      {"part after the chunk completed",
       {{0, 2048, Result::NewPart}, {1, 2048, Result::NewChunk}, {2, 100, Result::Duplicate}},
       true,
       1,
       0},
      {"full size part goes the full-chunk way whatever its counter", {{3, 4096, Result::NewChunk}}, true, 0, 0},
      // Parts of two splits: the table can never make one chunk, so it is dropped and the
      // retransmission completes the chunk.
      {"overfull table dropped, retransmission completes",
       {{0, 2048, Result::NewPart},
        {1, 1472, Result::NewPart},
        {2, 1472, Result::Stale},
        {0, 1400, Result::NewPart},
        {1, 1400, Result::NewPart},
        {2, 1296, Result::NewChunk}},
       true,
       0,
       1},
  };
  for (const auto& c : cases) {
    MemoryCache cache;
    SFPFileBuffer buffer(&cache, 8 * kChunk, kFileId);
    buffer.addRequest(4, 0, 8);
    // Offsets of each counter within the chunk, from the sizes of its lower counters as the
    // case's last split sends them.
    std::map<uint8_t, uint32_t> sizeOf;
    for (const auto& p : c.parts) sizeOf[p.counter] = p.size;
    for (const auto& p : c.parts) {
      uint32_t from = 0;
      for (const auto& [counter, size] : sizeOf)
        if (counter < p.counter) from += size;
      if (p.size == kChunk) from = 0;
      EXPECT_EQ(add(buffer, 4, 5, chunkBytes(5, p.size, from), p.counter), p.result)
          << c.name << " part " << int(p.counter);
    }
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

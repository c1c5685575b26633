/*
 * Exercises a byte buffer built from chunks of fixed capacity: appending, writing in place,
 * reading, overwriting, resizing and clearing across chunk borders. Later tests make reservations
 * fail through a hook, and let caches hand their chunks to one another through a pool. Content is
 * compared with bytes computed from their position, and the list of chunk sizes is compared next
 * to it, so a shifted byte and a misplaced border both show. The hook, the captured log, the
 * recorded attempts and the limit of the process-wide pool outlive a single test, so the fixtures
 * and PoolLimit put them back.
 */
#include "messages/core/MemoryCache.h"
#include "messages/core/MemoryChunkPool.h"
#include "messages/core/QdSimpleException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/ClientLogHandler.h"
#include "support/CapturedLines.h"

namespace MemoryCacheTest {

namespace {

constexpr uint64_t MiB = 0x100000;
// The expectations below take this as 10 MiB: 15 MiB of data is expected to split into one full
// chunk and 5 MiB.
constexpr uint64_t kChunk = MemoryCache::kChunkCapacity;

// A byte pattern that differs at neighbouring positions and across chunk boundaries.
uint8_t patternByte(uint64_t i) { return static_cast<uint8_t>((i * 131) ^ (i >> 11)); }

// With start, a piece equals the same range of one long pattern: pattern(n, total) is what a
// single pattern would hold from total on. A different start also tells new content from old bytes
// in reused memory.
std::vector<uint8_t> pattern(uint64_t size, uint64_t start = 0) {
  std::vector<uint8_t> v(size);
  for (uint64_t i = 0; i < size; ++i) v[i] = patternByte(start + i);
  return v;
}

// Lists the used sizes, not the capacities. Comparing the whole list checks the number of chunks,
// their order and how full each one is in a single step.
std::vector<uint64_t> chunkSizes(const ChunkedByteBuffer& b) {
  std::vector<uint64_t> sizes;
  for (size_t i = 0; i < b.getChunkCount(); ++i) sizes.push_back(b.getChunkSize(i));
  return sizes;
}

TEST(MemoryCache, NewCacheHoldsOneEmptyChunkOfTenMebibytes) {
  MemoryCache cache;
  EXPECT_EQ(cache.getSize(), 0u);
  EXPECT_TRUE(cache.isEmpty());
  // The chunk exists but holds no bytes, so there is no last data yet. The write pointer is
  // nevertheless usable, because the capacity is already reserved.
  EXPECT_EQ(cache.getLastData(), nullptr);
  EXPECT_EQ(cache.getLastCapacity(), 10485760u);
  EXPECT_EQ(cache.getFreeSpace(), 10485760u);
  EXPECT_EQ(cache.getWritePointer(), cache.getLastVector().data());
  EXPECT_EQ(cache.getChunkCount(), 1u);
}

TEST(MemoryCache, LongAppendFillsChunksAndReadsBackAcrossBoundaries) {
  MemoryCache cache;
  const auto data = pattern(15 * MiB);
  cache.append(data.data(), data.size());
  EXPECT_EQ(chunkSizes(cache), (std::vector<uint64_t>{kChunk, 5 * MiB}));
  EXPECT_EQ(cache.getSize(), 15 * MiB);
  EXPECT_FALSE(cache.isEmpty());

  // Index equal to the first chunk's size is the first byte of the second chunk.
  EXPECT_EQ(cache[kChunk], data[kChunk]);
  EXPECT_EQ(cache[kChunk - 1], data[kChunk - 1]);
  EXPECT_EQ(cache[0], data[0]);
  // The valid indexes end at size - 1, so the size itself is the first index that must throw.
  EXPECT_THROW(cache[15 * MiB], std::out_of_range);
  // Indexing gives a writable reference into the chunk. The byte is put back two lines later
  // because the reads below compare against data.
  cache[kChunk] = 0x5A;
  EXPECT_EQ(cache.getChunkData(1)[0], 0x5A);
  cache[kChunk] = data[kChunk];

  struct ReadCase {
    uint64_t offset, count, expected;
  } reads[] = {
      {kChunk - 100, 300, 300},   // across the boundary
      {15 * MiB - 3, 10, 3},      // clipped at the end
      {15 * MiB, 10, 0},          // at the end
      {15 * MiB + 5, 10, 0},      // past the end
      {0, 15 * MiB, 15 * MiB},    // everything
      {kChunk, 0, 0},
  };
  for (const auto& r : reads) {
    // One byte more than requested serves as a guard. It also keeps out[r.expected] a valid
    // element when the count is 0 or the read is not clipped.
    std::vector<uint8_t> out(r.count + 1, 0xEE);
    ASSERT_EQ(cache.read(r.offset, out.data(), r.count), r.expected) << r.offset;
    // The offset is capped at the data size so that the pointer stays within the vector. For 15
    // MiB + 5 it becomes 15 MiB, and zero bytes are compared.
    EXPECT_EQ(0, std::memcmp(out.data(), data.data() + std::min(r.offset, data.size()), r.expected)) << r.offset;
    EXPECT_EQ(out[r.expected], 0xEE) << "wrote past the clipped count at " << r.offset;
  }

  // A target larger than the content is filled only up to the content's end, so the byte at 15 MiB
  // keeps its 0xEE.
  std::vector<uint8_t> all(16 * MiB, 0xEE);
  cache.copyTo(all.data(), all.size());
  EXPECT_EQ(0, std::memcmp(all.data(), data.data(), data.size()));
  EXPECT_EQ(all[15 * MiB], 0xEE);
  // A target smaller than the content limits the copy instead: the whole first chunk and 7 bytes
  // of the second.
  std::vector<uint8_t> head(kChunk + 7);
  cache.copyTo(head.data(), head.size());
  EXPECT_EQ(0, std::memcmp(head.data(), data.data(), head.size()));
}

TEST(MemoryCache, NewChunksStartOnlyWhenTheLastHasNoRoom) {
  MemoryCache cache;
  // Raises the size without writing, which leaves room for exactly one byte in the first chunk.
  cache.grow(kChunk - 1);
  cache.appendByte(1);
  EXPECT_EQ(cache.getChunkCount(), 1u);
  cache.appendByte(2);  // the last chunk is full
  EXPECT_EQ(chunkSizes(cache), (std::vector<uint64_t>{kChunk, 1}));

  cache.reserve(kChunk - 1);  // exactly the room left
  EXPECT_EQ(cache.getChunkCount(), 2u);
  cache.reserve(kChunk);  // one more than left: a new chunk, although the last is not full
  EXPECT_EQ(chunkSizes(cache), (std::vector<uint64_t>{kChunk, 1, 0}));
  EXPECT_EQ(cache.getLastData(), nullptr);
  // The chunk with the value 2 was left nearly empty, yet its byte is still at index kChunk.
  // Positions follow the used sizes, not the capacities.
  EXPECT_EQ(cache[kChunk], 2);
}

TEST(MemoryCache, RecordsWrittenInPlaceNeverMove) {
  // The writers' sequence: reserve, take the write pointer, grow, write at the pointer.
  MemoryCache cache;
  std::mt19937 rng(20240607);
  // The largest record is far smaller than a chunk, so a fresh chunk can take any of them whole.
  std::uniform_int_distribution<uint32_t> size(1, 65537);
  struct Record {
    const uint8_t* at;
    uint64_t offset, size;
  };
  std::vector<Record> records;
  uint64_t total = 0;
  while (total < 25 * MiB) {
    const uint64_t n = size(rng);
    // The order matters. reserve may start a new chunk, so the pointer is valid for this record
    // only when taken afterwards, and grow moves the write position past the record, so the
    // pointer must be taken before it.
    cache.reserve(n);
    uint8_t* p = cache.getWritePointer();
    cache.grow(n);
    const auto bytes = pattern(n, total);
    std::memcpy(p, bytes.data(), n);
    records.push_back({p, total, n});
    total += n;
  }
  ASSERT_EQ(cache.getSize(), total);
  // The total lies between 25 MiB and 25 MiB + 65536. At each border fewer than 65537 bytes are
  // skipped, so the records need a third chunk but never a fourth.
  EXPECT_EQ(cache.getChunkCount(), 3u);
  for (const auto& r : records) {
    const auto expected = pattern(r.size, r.offset);
    // The pointer taken at write time still holds the record, and the logical content has no
    // gap where a chunk's unused rest was skipped.
    ASSERT_EQ(0, std::memcmp(r.at, expected.data(), r.size)) << "seed 20240607, offset " << r.offset;
    std::vector<uint8_t> back(r.size);
    ASSERT_EQ(cache.read(r.offset, back.data(), r.size), r.size);
    ASSERT_EQ(back, expected) << "seed 20240607, offset " << r.offset;
  }
  // A chunk growing past its reserved capacity would make its vector reallocate, and the pointers
  // kept in records would dangle.
  for (size_t i = 0; i < cache.getChunkCount(); ++i) EXPECT_LE(cache.getChunkSize(i), kChunk);
}

TEST(MemoryCache, ResizeCutsAndExtendsAcrossChunks) {
  MemoryCache cache;
  const auto data = pattern(25 * MiB);
  cache.append(data.data(), data.size());
  ASSERT_EQ(cache.getChunkCount(), 3u);

  // From 10, 10 and 5 MiB down to 20 MiB: the third chunk is removed, not left behind empty.
  cache.resize(2 * kChunk);  // ends exactly at a chunk boundary
  EXPECT_EQ(chunkSizes(cache), (std::vector<uint64_t>{kChunk, kChunk}));
  cache.resize(kChunk + 3);
  EXPECT_EQ(chunkSizes(cache), (std::vector<uint64_t>{kChunk, 3}));
  EXPECT_EQ(cache[kChunk + 2], data[kChunk + 2]);

  // Growing fills the last chunk with zeros to its capacity before starting the next.
  cache.resize(2 * kChunk + 5);
  EXPECT_EQ(chunkSizes(cache), (std::vector<uint64_t>{kChunk, kChunk, 5}));
  EXPECT_EQ(cache[kChunk + 2], data[kChunk + 2]);
  // Checks both ends of each added range: the first added byte and the last byte of the second
  // chunk, then the first and last byte of the third. The second chunk held pattern bytes there
  // before the cut, so leftovers must be overwritten.
  for (uint64_t i : {kChunk + 3, 2 * kChunk - 1, 2 * kChunk, 2 * kChunk + 4}) EXPECT_EQ(cache[i], 0) << i;

  // Unlike clear, resizing to zero leaves no chunk at all, hence no free space either. The append
  // and resize that follow must start a chunk themselves.
  cache.resize(0);
  EXPECT_EQ(cache.getChunkCount(), 0u);
  EXPECT_TRUE(cache.isEmpty());
  EXPECT_EQ(cache.getFreeSpace(), 0u);
  EXPECT_EQ(cache.getLastData(), nullptr);
  const uint8_t bytes[] = {1, 2, 3};
  cache.append(bytes, sizeof bytes);
  EXPECT_EQ(chunkSizes(cache), std::vector<uint64_t>{3});
  EXPECT_EQ(cache.getLastCapacity(), kChunk);

  cache.resize(0);
  cache.resize(4);  // growing from no chunk at all
  EXPECT_EQ(chunkSizes(cache), std::vector<uint64_t>{4});
  EXPECT_EQ(cache[3], 0);
}

TEST(MemoryCache, ClearLeavesOneEmptyChunk) {
  MemoryCache cache;
  const auto data = pattern(21 * MiB);
  cache.append(data.data(), data.size());
  ASSERT_EQ(cache.getChunkCount(), 3u);
  cache.clear();
  EXPECT_EQ(chunkSizes(cache), std::vector<uint64_t>{0});
  EXPECT_EQ(cache.getLastCapacity(), kChunk);
  EXPECT_TRUE(cache.isEmpty());
}

TEST(MemoryCache, WriteAtOverwritesAcrossChunksAndNeverGrows) {
  // Three chunks: two full ones and a short last one, so writes meet both borders and the end.
  const uint64_t size = 2 * kChunk + 100;
  // The written column is the smaller of the count and what lies between the offset and the end.
  // In the case with two borders, 1 byte goes to the first chunk, kChunk bytes to the second and 1
  // to the third, kChunk + 2 in all.
  const struct {
    const char* name;
    uint64_t offset;
    uint64_t count;
    uint64_t written;
  } cases[] = {
      {"inside the first chunk", 10, 4096, 4096},
      {"across the first border", kChunk - 7, 4096, 4096},
      {"ending exactly at a border", kChunk - 4096, 4096, 4096},
      {"starting exactly at a border", kChunk, 4096, 4096},
      {"over a whole chunk and two borders", kChunk - 1, kChunk + 2, kChunk + 2},
      {"cut at the end", size - 10, 4096, 10},
      {"at the end", size, 4096, 0},
      {"beyond the end", size + 5000, 4096, 0},
      {"nothing", 50, 0, 0},
  };
  for (const auto& c : cases) {
    MemoryCache cache;
    // Bytes added by resize are zero, so expected can start as zeros and any byte written outside
    // the requested range shows up.
    cache.resize(size);
    std::vector<uint8_t> expected(size, 0);
    const auto source = pattern(c.count, 77);
    EXPECT_EQ(cache.writeAt(c.offset, source.data(), c.count), c.written) << c.name;
    // Capping the offset keeps the iterator within expected even when the write starts beyond the
    // end and nothing is copied.
    std::copy_n(source.begin(), c.written, expected.begin() + std::min(c.offset, size));
    EXPECT_EQ(cache.getSize(), size) << c.name;
    EXPECT_EQ(chunkSizes(cache), (std::vector<uint64_t>{kChunk, kChunk, 100})) << c.name;
    std::vector<uint8_t> content(size);
    cache.copyTo(content.data(), size);
    EXPECT_TRUE(content == expected) << c.name;
  }
}

TEST(MemoryCache, ClearKeepingChunksFillsTheSameMemoryAgain) {
  MemoryCache cache;
  const auto first = pattern(25 * MiB);
  cache.append(first.data(), first.size());
  ASSERT_EQ(cache.getChunkCount(), 3u);
  // The addresses are remembered because equal sizes alone would not show whether the same memory
  // is used again.
  const std::vector<const uint8_t*> memory{cache.getChunkData(0), cache.getChunkData(1), cache.getChunkData(2)};

  cache.clearKeepingChunks();
  EXPECT_TRUE(cache.isEmpty());
  EXPECT_EQ(cache.getSize(), 0u);
  EXPECT_EQ(chunkSizes(cache), std::vector<uint64_t>{0});
  // Of the three chunks, the first becomes the current empty one and the other two wait as spares.
  EXPECT_EQ(cache.getSpareChunkCount(), 2u);
  EXPECT_EQ(cache.getWritePointer(), memory[0]);

  // A smaller content takes the first two chunks again, in order, and keeps the third.
  const auto second = pattern(12 * MiB, 99);
  cache.append(second.data(), second.size());
  EXPECT_EQ(chunkSizes(cache), (std::vector<uint64_t>{kChunk, 12 * MiB - kChunk}));
  EXPECT_EQ(cache.getChunkData(0), memory[0]);
  EXPECT_EQ(cache.getChunkData(1), memory[1]);
  EXPECT_EQ(cache.getSpareChunkCount(), 1u);
  std::vector<uint8_t> back(second.size());
  ASSERT_EQ(cache.read(0, back.data(), back.size()), back.size());
  EXPECT_TRUE(back == second);

  // Bytes that resize adds read as zero, also in a kept chunk that held other bytes before.
  cache.clearKeepingChunks();
  cache.resize(kChunk + 64);
  EXPECT_EQ(chunkSizes(cache), (std::vector<uint64_t>{kChunk, 64}));
  std::vector<uint8_t> zeros(kChunk + 64, 0xEE);
  cache.copyTo(zeros.data(), zeros.size());
  EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](uint8_t b) { return b == 0; }));

  // clear also lets go of the spare chunks, which is the difference from clearKeepingChunks.
  cache.clear();
  EXPECT_EQ(cache.getSpareChunkCount(), 0u);
  EXPECT_EQ(chunkSizes(cache), std::vector<uint64_t>{0});
}

// ---- reservation retry

testsupport::CapturedLines g_log;
// A plain function with a global target, since the listener is registered and removed by the same
// function address.
void collectLog(const char* line) { g_log.add(line); }

// Text after "] " of every captured line with its level tag.
std::vector<std::string> takeLog() {
  // Cuts each line down to its level tag and text, leaving out the parts that vary between runs.
  // "x [ERROR][TID=1] hi" has the space at 1 and "][" at 8, so 7 characters from index 2 give
  // "[ERROR]", and the text after "] " gives "[ERROR]hi". Taking the lines also empties the log.
  std::vector<std::string> out;
  for (const auto& l : g_log.take()) {
    const size_t level = l.find(" [");
    const size_t text = l.find("] ", l.find("[TID="));
    out.push_back(l.substr(level + 1, l.find("][") - level) + l.substr(text + 2));
  }
  return out;
}

// Capacities passed to the reserve hook, in order. Hooks without captures can reach it only
// because it is global.
std::vector<uint64_t> g_attempts;
// Notes the attempt before throwing, so failed attempts are counted. The three hooks throw a
// bad_alloc, another standard exception and a plain int, because each kind is logged with a
// different text.
void failWithBadAlloc(uint64_t c) {
  g_attempts.push_back(c);
  throw std::bad_alloc();
}
void failWithRuntimeError(uint64_t c) {
  g_attempts.push_back(c);
  throw std::runtime_error("no room");
}
void failWithInt(uint64_t c) {
  g_attempts.push_back(c);
  throw 7;
}

// Pool limit of the process-wide chunk pool for one test, the former one restored after it.
class PoolLimit {
 public:
  // The former limit is read in the initializer list, before the body replaces it. Copying is
  // disabled because a second object would restore the limit once more at the wrong time.
  explicit PoolLimit(uint64_t bytes) : former_(MemoryChunkPool::instance().getLimit()) {
    MemoryChunkPool::instance().setLimit(bytes);
  }
  ~PoolLimit() { MemoryChunkPool::instance().setLimit(former_); }
  PoolLimit(const PoolLimit&) = delete;
  PoolLimit& operator=(const PoolLimit&) = delete;

 private:
  uint64_t former_;
};

class ReservationRetry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lines logged before the test are dropped once the listener is in place, and old attempts are
    // cleared, so a test sees only what it caused.
    ClientLogHandler::addLogListener(collectLog);
    takeLog();
    g_attempts.clear();
  }
  void TearDown() override {
    // The hook is static and would make reservations fail in later tests too. Removing it here
    // also covers a test that stopped early.
    MemoryCache::setReserveHook(nullptr);
    ClientLogHandler::removeLogListener(collectLog);
  }
};

TEST_F(ReservationRetry, StepsDownOneMebibyteAtATime) {
  MemoryCache cache;
  const uint8_t byte = 9;
  cache.append(&byte, 1);
  // The hook is called with the capacity about to be reserved. Throwing makes that attempt fail,
  // and returning lets it go ahead, so 10, 9 and 8 MiB fail and 7 MiB succeeds.
  MemoryCache::setReserveHook([](uint64_t c) {
    g_attempts.push_back(c);
    if (c > 7 * MiB) throw std::bad_alloc();
  });
  cache.appendNextVector();
  EXPECT_EQ(g_attempts, (std::vector<uint64_t>{10 * MiB, 9 * MiB, 8 * MiB, 7 * MiB}));
  EXPECT_EQ(cache.getLastCapacity(), 7340032u);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"[WARNING]Decreased capacity reserved: 7340032"});

  // Appends respect the smaller chunk.
  MemoryCache::setReserveHook(nullptr);
  const auto data = pattern(8 * MiB);
  cache.append(data.data(), data.size());
  // The first chunk keeps its single byte because a later chunk already follows it. The empty 7
  // MiB chunk takes 7 MiB, and the last MiB starts another chunk.
  EXPECT_EQ(chunkSizes(cache), (std::vector<uint64_t>{1, 7 * MiB, MiB}));
  EXPECT_TRUE(takeLog().empty());
}

TEST_F(ReservationRetry, GivesUpBelowOneMebibyteAndKeepsTheContent) {
  const struct {
    MemoryCache::ReserveHook hook;
    std::vector<std::string> log;
  } cases[] = {
      {failWithBadAlloc,
       {"[ERROR]std::bad_alloc: std::bad_alloc", "[ERROR]Failed to reserve vector capacity of 1048576 bytes"}},
      {failWithRuntimeError,
       {"[ERROR]std::exception: no room", "[ERROR]Failed to reserve vector capacity of 1048576 bytes"}},
      {failWithInt, {"[ERROR]Exception(...): Failed to reserve vector capacity of 1048576 bytes"}},
  };
  for (const auto& c : cases) {
    MemoryCache cache;
    const auto data = pattern(kChunk);
    // Fills the only chunk while reservations still work, so the single byte appended later must
    // ask for a new one.
    cache.append(data.data(), data.size());
    g_attempts.clear();
    MemoryCache::setReserveHook(c.hook);
    try {
      cache.appendByte(1);
      ADD_FAILURE() << "no exception";
    } catch (const QdSimpleException& e) {
      EXPECT_STREQ(e.what(), "BadAllocInMemoryCache");
    }
    EXPECT_EQ(takeLog(), c.log);
    std::vector<uint64_t> tried;
    // Ten attempts are expected, from 10 MiB down to 1 MiB. The last one is the 1048576 bytes
    // named in the log.
    for (uint64_t m = 10; m >= 1; --m) tried.push_back(m * MiB);
    EXPECT_EQ(g_attempts, tried);
    // The failed append must leave the size and the number of chunks as they were.
    EXPECT_EQ(cache.getSize(), kChunk);
    EXPECT_EQ(cache.getChunkCount(), 1u);
    // Clearing needs a newly reserved chunk here and constructing a cache needs its first, so both
    // fail in the same way as the append.
    EXPECT_THROW(cache.clear(), QdSimpleException);
    EXPECT_THROW(MemoryCache(), QdSimpleException);
    // The next case constructs and fills a cache before setting its own hook, so the hook has to
    // go first. The log lines of the two calls above are then discarded.
    MemoryCache::setReserveHook(nullptr);
    takeLog();
  }
}

TEST_F(ReservationRetry, KeptChunksNeedNoReservation) {
  MemoryCache cache;
  const auto data = pattern(2 * kChunk);
  cache.append(data.data(), data.size());
  cache.clearKeepingChunks();
  // Memory short from now on: the kept chunks still take a content as large as before.
  MemoryCache::setReserveHook(failWithBadAlloc);
  cache.append(data.data(), data.size());
  EXPECT_TRUE(g_attempts.empty());
  EXPECT_EQ(cache.getSize(), 2 * kChunk);
  // Both kept chunks are full now, so one more byte is the first request that reaches the failing
  // hook.
  EXPECT_THROW(cache.appendByte(1), QdSimpleException);
  EXPECT_EQ(cache.getSize(), 2 * kChunk);
  MemoryCache::setReserveHook(nullptr);
  takeLog();
}

// ---- chunks shared between caches

std::vector<const uint8_t*> chunkData(const MemoryCache& cache) {
  std::vector<const uint8_t*> data;
  for (size_t i = 0; i < cache.getChunkCount(); ++i) data.push_back(cache.getChunkData(i));
  return data;
}

class PooledChunks : public ReservationRetry {
 protected:
  // As a member it is set before SetUp and restored after TearDown. The limit leaves room for
  // three full chunks in the pool.
  PoolLimit limit_{3 * kChunk};
};

TEST_F(PooledChunks, ChunksOfAFinishedCacheServeTheNextOneWithoutStaleBytes) {
  std::vector<const uint8_t*> first;
  {
    // The inner scope ends the cache's life, and its destructor passes the three chunks to the
    // pool.
    MemoryCache cache;
    const auto data = pattern(25 * MiB);
    cache.append(data.data(), data.size());
    first = chunkData(cache);
  }
  MemoryChunkPool& pool = MemoryChunkPool::instance();
  EXPECT_EQ(pool.getChunkCount(), 3u);
  EXPECT_EQ(pool.getHeldBytes(), 3 * kChunk);

  // A new cache as large as the first takes the same memory again.
  MemoryCache second;
  const auto data = pattern(25 * MiB, 555);
  second.append(data.data(), data.size());
  // The constructor took one chunk and the append the other two, which empties the pool.
  EXPECT_EQ(pool.getChunkCount(), 0u);
  auto reused = chunkData(second);
  // The order in which the pool returns chunks is left open, so both lists are sorted before
  // comparing. The binary search further down needs first sorted as well.
  std::sort(reused.begin(), reused.end());
  std::sort(first.begin(), first.end());
  EXPECT_EQ(reused, first);
  std::vector<uint8_t> back(data.size());
  ASSERT_EQ(second.read(0, back.data(), back.size()), back.size());
  EXPECT_TRUE(back == data);

  // Cutting gives whole chunks back; what resize adds to a reused chunk reads as zero.
  second.resize(3 * MiB);
  // 3 MiB fit in the first chunk, so the other two go back. The third cache then takes one on
  // construction and one for growing to 15 MiB, and the pool is empty again.
  EXPECT_EQ(pool.getChunkCount(), 2u);
  MemoryCache third;
  third.resize(kChunk + 5 * MiB);
  for (const uint8_t* d : chunkData(third)) EXPECT_TRUE(std::binary_search(first.begin(), first.end(), d));
  std::vector<uint8_t> zeros(third.getSize(), 0xEE);
  third.copyTo(zeros.data(), zeros.size());
  EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(pool.getChunkCount(), 0u);

  // clear hands back what it held, kept chunks too, and starts again from the pool.
  third.clearKeepingChunks();
  third.clear();
  // The cache held one current and one spare chunk. clear returns both and takes one back for its
  // empty start, which leaves one in the pool.
  EXPECT_EQ(pool.getChunkCount(), 1u);
  EXPECT_EQ(third.getChunkCount(), 1u);
  takeLog();
}

TEST_F(PooledChunks, HoldsNoMoreThanItsLimit) {
  MemoryChunkPool& pool = MemoryChunkPool::instance();
  {
    MemoryCache cache;
    // One byte beyond four chunks needs a fifth. With a limit of three, two of the five are freed
    // when the cache ends.
    const auto data = pattern(4 * kChunk + 1);
    cache.append(data.data(), data.size());
    ASSERT_EQ(cache.getChunkCount(), 5u);
  }
  EXPECT_EQ(pool.getChunkCount(), 3u);
  EXPECT_EQ(pool.getHeldBytes(), 3 * kChunk);

  // A chunk reserved smaller while memory was short goes back to the system.
  pool.trim();
  {
    MemoryCache::setReserveHook([](uint64_t c) {
      if (c > 7 * MiB) throw std::bad_alloc();
    });
    MemoryCache cache;
    ASSERT_EQ(cache.getLastCapacity(), 7 * MiB);
    MemoryCache::setReserveHook(nullptr);
    // The cache now owns a 7 MiB chunk and a full-sized one. Only the full-sized one enters the
    // pool, so held bytes remain a multiple of kChunk.
    cache.appendNextVector();
    ASSERT_EQ(cache.getLastCapacity(), kChunk);
  }
  EXPECT_EQ(pool.getChunkCount(), 1u);
  EXPECT_EQ(pool.getHeldBytes(), kChunk);

  // A lower limit and a trim free what lies beyond them.
  {
    MemoryCache cache;
    cache.resize(3 * kChunk);
  }
  EXPECT_EQ(pool.getHeldBytes(), 3 * kChunk);
  pool.setLimit(2 * kChunk);
  EXPECT_EQ(pool.getHeldBytes(), 2 * kChunk);
  // The argument is the number of bytes that may stay. Two chunks exceed kChunk + 1 and one fits,
  // so one is freed; without an argument nothing stays.
  pool.trim(kChunk + 1);
  EXPECT_EQ(pool.getHeldBytes(), kChunk);
  pool.trim();
  EXPECT_EQ(pool.getChunkCount(), 0u);
  EXPECT_EQ(pool.take(), nullptr);
  takeLog();
}

TEST(MemoryChunkPool, ConcurrentTakeAndGiveHandEachChunkToOneOwner) {
  // A limit of two chunks for four threads makes both paths likely: take finds the pool empty, and
  // give finds it full.
  MemoryChunkPool pool(2 * kChunk);
  constexpr int kThreads = 4;
  constexpr int kRounds = 100;
  std::vector<std::thread> threads;
  // One counter per thread, so the threads never write the same element and need no lock. They are
  // read only after the joins.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, &failures, t] {
      for (int round = 0; round < kRounds; ++round) {
        auto chunk = pool.take();
        if (!chunk) {
          // An empty pool returns null, and the caller then makes a chunk itself. It must reserve
          // the full capacity, since smaller chunks are not kept.
          chunk = std::make_unique<MemoryChunkPool::Chunk>();
          chunk->reserve(kChunk);
        }
        if (!chunk->empty()) ++failures[t];
        // Marks spread over the chunk: another holder of the same chunk would overwrite them.
        chunk->resize(MiB);
        // In the same round the four threads use different marks despite the cut to 8 bits: round
        // 0 gives 0, 100, 200 and 300 - 256 = 44.
        const auto mark = static_cast<uint8_t>(t * kRounds + round);
        for (uint64_t at = 0; at < MiB; at += 4096) (*chunk)[at] = mark;
        // Gives other threads a chance to run between writing and checking, when a chunk handed
        // out twice would be noticed.
        std::this_thread::yield();
        for (uint64_t at = 0; at < MiB; at += 4096)
          if ((*chunk)[at] != mark) ++failures[t];
        pool.give(std::move(chunk));
        // Trims in rounds 24, 49, 74 and 99 of each thread, so freeing chunks also competes with
        // take and give.
        if (round % 25 == 24) pool.trim(kChunk);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  EXPECT_LE(pool.getHeldBytes(), 2 * kChunk);
  EXPECT_EQ(pool.getHeldBytes(), pool.getChunkCount() * kChunk);
}

TEST(MemoryChunkPool, CachesOnSeveralThreadsKeepTheirOwnContent) {
  PoolLimit limit(2 * kChunk);
  constexpr int kThreads = 4;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&failures, t] {
      // Each thread has its own pattern start, so bytes from another thread's cache would differ.
      // 11 MiB need two chunks, so four threads compete for a pool that holds two.
      const auto data = pattern(kChunk + MiB, static_cast<uint64_t>(t) * 7919);
      std::vector<uint8_t> back(data.size());
      for (int round = 0; round < 6; ++round) {
        MemoryCache cache;
        cache.append(data.data(), data.size());
        if (cache.read(0, back.data(), back.size()) != back.size() || back != data) ++failures[t];
      }
    });
  }
  // The pool is inspected only after all threads have ended, when every cache has already given
  // its chunks back.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  EXPECT_LE(MemoryChunkPool::instance().getHeldBytes(), 2 * kChunk);
}

TEST(QdSimpleException, TextFromAnyExceptionAndChainedEdits) {
  const QdSimpleException fromStd{std::runtime_error("disk query failed")};
  EXPECT_STREQ(fromStd.what(), "disk query failed");

  QdSimpleException e(std::string("a"));
  QdSimpleException& chained = e.append("b").append("c");
  // append returns the object itself, not a copy, so chained calls all edit the same text.
  EXPECT_EQ(&chained, &e);
  EXPECT_STREQ(e.what(), "abc");
  // assign replaces the old text "abc" before the exclamation mark is added.
  EXPECT_EQ(&e.assign(fromStd).append("!"), &e);
  EXPECT_STREQ(e.what(), "disk query failed!");
  e.clear();
  EXPECT_STREQ(e.what(), "");
  // Callers that catch std::exception must get the same text, so what() is also called through the
  // base class.
  const std::exception& asStd = fromStd;
  EXPECT_STREQ(asStd.what(), "disk query failed");
}

}  // namespace

}  // namespace MemoryCacheTest

#pragma once

// Checks of what an SFP download left in its cache, against the simulated logger's generated
// content (support/SfpTestContent.h).

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

#include "messages/core/MemoryCache.h"
#include "platform/Clock.h"
#include "support/SfpTestContent.h"

namespace sfptest {

// A clock that stands still, while waits take the real time they ask for: no time-out of the
// client runs out (no data time-out, no quiet limit), so a download moves only on what arrives.
class FrozenClock final : public platform::Clock {
 public:
  TimePoint now() const override { return now_; }
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  void sleepFor(Duration d) override { std::this_thread::sleep_for(d); }
  Duration toRealDuration(Duration d) const override { return d; }

 private:
  const TimePoint now_ = std::chrono::steady_clock::now();
};

// The cache holds exactly the generated file of that seed and size.
inline ::testing::AssertionResult holdsContent(const MemoryCache& cache, uint64_t seed, uint64_t size) {
  if (cache.getSize() != size)
    return ::testing::AssertionFailure() << "cache holds " << cache.getSize() << " bytes, expected " << size;
  uint64_t offset = 0;
  for (size_t i = 0; i < cache.getChunkCount(); ++i) {
    const size_t n = cache.getChunkSize(i);
    const size_t bad = testsupport::sfpFirstMismatch(seed, offset, cache.getChunkData(i), n);
    if (bad != std::numeric_limits<size_t>::max())
      return ::testing::AssertionFailure() << "first wrong byte at offset " << offset + bad;
    offset += n;
  }
  return ::testing::AssertionSuccess();
}

// Bytes [from, to) of the cache are zero.
inline ::testing::AssertionResult zeroFrom(const MemoryCache& cache, uint64_t from, uint64_t to) {
  uint8_t block[4096];
  for (uint64_t at = from; at < to;) {
    const uint64_t n = cache.read(at, block, std::min<uint64_t>(sizeof block, to - at));
    if (n == 0) return ::testing::AssertionFailure() << "cache ends at " << at;
    for (uint64_t i = 0; i < n; ++i)
      if (block[i] != 0) return ::testing::AssertionFailure() << "nonzero byte at " << at + i;
    at += n;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace sfptest

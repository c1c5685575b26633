// The checksum of a downloaded storage file, over the chunks of its in-memory cache, beside a
// flat sum loop over the same bytes held in one block.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "messages/core/MemoryCache.h"
#include "tracefiles/LSSFileFunctions.h"

namespace {

constexpr uint64_t kChunk = 10ull << 20;
constexpr uint64_t kChunks = 10;
constexpr double kChecksumTarget = 1.5;

// Trace-like content: records of mixed length and mostly small numbers, seeded so that every
// run sums the same bytes. Chunks end one byte short of 10 MiB, as a download's do wherever
// the transfer hands over its blocks, so words straddle the chunk borders.
struct Content {
  MemoryCache cache;
  std::vector<uint8_t> flat;

  Content() {
    std::mt19937 random(20261217);
    flat.reserve(kChunk * kChunks);
    while (flat.size() < kChunk * kChunks - kChunks) {
      const size_t length = 16 + random() % 64;
      const uint32_t id = random() % 40;
      const uint8_t head[4] = {0, static_cast<uint8_t>(length - 2), 0, static_cast<uint8_t>(id)};
      flat.insert(flat.end(), head, head + 4);
      for (size_t i = 4; i < length; ++i) flat.push_back(static_cast<uint8_t>(random() & (i < 14 ? 0x0F : 0xFF)));
    }
    flat.resize(kChunk * kChunks - kChunks);
    size_t at = 0;
    for (uint64_t c = 0; c < kChunks; ++c) {
      if (c != 0) cache.appendNextVector();
      const size_t n = std::min<size_t>(kChunk - 1, flat.size() - at);
      cache.append(flat.data() + at, n);
      at += n;
    }
  }
};

Content& content() {
  static Content c;
  return c;
}

// The plain loop the checksum is measured against: little-endian words of one block.
uint32_t flatSum(const std::vector<uint8_t>& bytes) {
  uint32_t sum = 0;
  const size_t covered = bytes.size() - 4;
  size_t i = 0;
  for (; i + 4 <= covered; i += 4) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + i, 4);
    sum += word;
  }
  uint32_t last = 0;
  std::memcpy(&last, bytes.data() + i, covered - i);
  return sum + last;
}

double medianRatio(std::vector<double> ratios) {
  if (ratios.empty()) return 0;
  const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  return *middle;
}

void BM_LssChecksum(benchmark::State& state) {
  Content& data = content();
  std::vector<double> ratios;
  double seconds = 0;
  double limitSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(flatSum(data.flat));
    const auto middle = std::chrono::steady_clock::now();
    uint32_t stored = 0;
    const uint32_t sum = LSSFileFunctions::calculateChecksum(data.cache, stored);
    benchmark::DoNotOptimize(sum);
    const auto stop = std::chrono::steady_clock::now();
    const std::chrono::duration<double> limitTook = middle - start;
    const std::chrono::duration<double> took = stop - middle;
    limitSeconds += limitTook.count();
    seconds += took.count();
    if (limitTook.count() > 0) ratios.push_back(took.count() / limitTook.count());
    state.SetIterationTime(took.count());
  }
  if (state.iterations() > 0) {
    uint32_t stored = 0;
    if (LSSFileFunctions::calculateChecksum(data.cache, stored) != flatSum(data.flat)) {
      state.SkipWithError("checksum differs from the flat sum");
    }
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(data.flat.size());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  benchsupport::reportLimit(state, limitSeconds > 0 ? bytes / limitSeconds : 0, seconds > 0 ? bytes / seconds : 0,
                            kChecksumTarget);
  state.counters["ratio"] = medianRatio(std::move(ratios));
}
BENCHMARK(BM_LssChecksum)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace

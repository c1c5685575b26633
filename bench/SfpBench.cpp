// Completion bookkeeping of an SFP download: 65,535 whole chunks fed through the file buffer
// as the socket reader hands them over (one request for the whole file, a few lost chunks
// asked for again, some duplicates and neighbours swapped in flight), beside a memcpy of the
// same bytes into the same cache in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "download/sfp/SFPCompletionChunksMessage.h"
#include "download/sfp/SFPFileBuffer.h"
#include "download/sfp/SFPFileBufferListener.h"
#include "messages/core/MemoryCache.h"

namespace {

constexpr uint32_t kChunks = 65535;
constexpr uint32_t kChunkSize = SFPFileBuffer::kChunkSize;
constexpr uint64_t kFileSize = uint64_t{kChunks} * kChunkSize;
constexpr uint32_t kFileId = 17;
constexpr double kTargetRatio = 2.0;

// Data that compresses badly and differs chunk by chunk, as trace blocks do.
const std::vector<uint8_t>& fileBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kFileSize);
    std::mt19937_64 random(20240517);
    for (size_t i = 0; i + 8 <= b.size(); i += 8) {
      const uint64_t v = random();
      std::memcpy(b.data() + i, &v, 8);
    }
    return b;
  }();
  return bytes;
}

// What arrives, in order: either a request the client records or a CC.
struct Event {
  bool isRequest;
  uint16_t id;  // RC message ID, also of a CC
  uint32_t first;
  uint32_t count;
  std::unique_ptr<SFPCompletionChunksMessage> cc;
};

std::vector<Event> downloadRun() {
  const auto& bytes = fileBytes();
  // The chunks point into the file's bytes, as a reader's point into its receive buffer.
  SFPCompletionChunksMessage::setCopyData(false);
  std::vector<Event> events;
  const auto chunk = [&](uint16_t rc, uint32_t n) {
    events.push_back(
        {false, rc, 0, 0,
         std::make_unique<SFPCompletionChunksMessage>(uint16_t(0), rc, kFileId, n, uint8_t(0),
                                                      bytes.data() + uint64_t{n} * kChunkSize, kChunkSize)});
  };
  std::mt19937 random(7);
  std::vector<uint32_t> order(kChunks);
  for (uint32_t i = 0; i < kChunks; ++i) order[i] = i;
  // About one in 400 neighbours swapped on the way.
  for (uint32_t i = 0; i + 1 < kChunks; ++i)
    if (random() % 400 == 0) std::swap(order[i], order[i + 1]);
  const uint16_t whole = 65530;  // close to the wrap, so the gap requests cross it
  events.push_back({true, whole, 0, kChunks, nullptr});
  std::vector<uint32_t> lost;
  for (uint32_t n : order) {
    const uint32_t dice = random() % 1000;
    if (dice < 3) {
      lost.push_back(n);
      continue;
    }
    chunk(whole, n);
    if (dice >= 998) chunk(whole, n);  // duplicated
  }
  std::sort(lost.begin(), lost.end());
  uint16_t id = whole + 1;
  for (uint32_t n : lost) {
    events.push_back({true, id, n, 1, nullptr});
    chunk(id, n);
    ++id;
  }
  SFPCompletionChunksMessage::setCopyData(true);
  return events;
}

// Stands in for the scheduler: counts the gaps.
class GapCounter : public SFPFileBufferListener {
 public:
  void onMissingChunks(uint32_t, uint32_t count) override { missing += count; }
  void onRequestFinished(uint16_t) override {}
  void onRequestStatus(uint16_t, SFPRequestStatus) override {}
  uint64_t missing = 0;
};

// The limit: the file's bytes copied chunk by chunk into the same cache; returns the seconds.
double memcpySeconds(MemoryCache& cache) {
  const auto& bytes = fileBytes();
  const auto begin = std::chrono::steady_clock::now();
  uint64_t at = 0;
  for (size_t c = 0; c < cache.getChunkCount(); ++c) {
    auto* target = const_cast<uint8_t*>(cache.getChunkData(c));
    const size_t size = cache.getChunkSize(c);
    for (size_t off = 0; off < size; off += kChunkSize) std::memcpy(target + off, bytes.data() + at + off, kChunkSize);
    at += size;
  }
  benchmark::ClobberMemory();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
  return elapsed.count();
}

void BM_SfpCompletionBookkeeping(benchmark::State& state) {
  static const std::vector<Event> events = downloadRun();
  MemoryCache cache;
  cache.resize(kFileSize);  // faulted in once, as after the first download
  double seconds = 0;
  double limitSeconds = 0;
  uint64_t chunksIn = 0;
  bool complete = true;
  for (auto _ : state) {
    state.PauseTiming();
    // Measured beside every pass, so both see the same machine.
    limitSeconds += memcpySeconds(cache);
    auto buffer = std::make_unique<SFPFileBuffer>(&cache, kFileSize, kFileId);
    GapCounter gaps;
    buffer->addListener(&gaps);
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    for (const Event& e : events) {
      if (e.isRequest)
        buffer->addRequest(e.id, e.first, e.count);
      else
        benchmark::DoNotOptimize(buffer->addCompletionChunk(*e.cc));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    seconds += elapsed.count();
    chunksIn += events.size();
    complete = complete && buffer->isComplete() && buffer->getRedundantChunkCount() > 0;
  }
  uint64_t at = 0;
  for (size_t c = 0; c < cache.getChunkCount() && complete; ++c) {
    complete = std::memcmp(cache.getChunkData(c), fileBytes().data() + at, cache.getChunkSize(c)) == 0;
    at += cache.getChunkSize(c);
  }
  if (!complete) {
    state.SkipWithError("the buffer did not end with the whole file");
    return;
  }
  const double bytes = static_cast<double>(kFileSize) * static_cast<double>(state.iterations());
  const double rate = bytes / seconds;
  const double limit = bytes / limitSeconds;
  state.SetBytesProcessed(static_cast<int64_t>(kFileSize * state.iterations()));
  state.counters["ccs"] = benchmark::Counter(static_cast<double>(chunksIn), benchmark::Counter::kIsRate);
  benchsupport::reportLimit(state, limit, rate, kTargetRatio);
}
BENCHMARK(BM_SfpCompletionBookkeeping)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Per-record cost of the raw record holder's channel key and time stamp, and of decoding a
// record through the factory registry.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"


namespace {

std::vector<uint8_t> record(uint16_t id, uint64_t t, std::vector<uint8_t> payload) {
  std::vector<uint8_t> r(14 + payload.size());
  writeUInt16BE(r.data(), static_cast<uint16_t>(12 + payload.size()));
  writeUInt16BE(r.data() + 2, id);
  writeUInt64BE(r.data() + 6, t);
  std::copy(payload.begin(), payload.end(), r.begin() + 14);
  return r;
}

// A mix of the record kinds a trace holds, so branch prediction sees a realistic stream.
std::vector<MessageArray> rawMix() {
  std::vector<MessageArray> held;
  const uint16_t ids[] = {MSGID_CAN_EXT, MSGID_ETHERNET_RX, MSGID_LIN,   MSGID_FLEXRAY_EXT,
                          MSGID_XCP,     MSGID_MOST150,     MSGID_ANALOG, MSGID_MARKER};
  for (int i = 0; i < 1024; ++i) {
    const std::vector<uint8_t> r = record(ids[i % 8], 1700000000000000ull + i, std::vector<uint8_t>(24, uint8_t(i)));
    held.emplace_back(r.data(), r.size());
    held.back().setModuleIndex(static_cast<uint32_t>(i % 3));
  }
  return held;
}

void BM_MessageArrayChannelKey(benchmark::State& state) {
  const std::vector<MessageArray> held = rawMix();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(held[i++ % held.size()].getChannelKey());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageArrayChannelKey);

void BM_MessageArrayTimeStamp(benchmark::State& state) {
  const std::vector<MessageArray> held = rawMix();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(held[i++ % held.size()].getTimeStamp());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageArrayTimeStamp);

void BM_MessageArrayCopy(benchmark::State& state) {
  const std::vector<uint8_t> r = record(MSGID_CAN_EXT, 1, std::vector<uint8_t>(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    MessageArray a(r.data(), r.size());
    benchmark::DoNotOptimize(a.getData());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(r.size()));
}
BENCHMARK(BM_MessageArrayCopy)->Arg(16)->Arg(1500);

// createMessage per record for what the registry holds: a header-only record, a text record,
// and an unknown ID that becomes an InvalidMessage.
void BM_CreateMessage(benchmark::State& state, uint16_t id, size_t payload) {
  registerAllMessageFactories();
  const std::vector<uint8_t> r = record(id, 1700000000000000ull, std::vector<uint8_t>(payload, 'x'));
  for (auto _ : state) {
    std::unique_ptr<MessageBase> m = createMessage(r.data(), r.size());
    benchmark::DoNotOptimize(m.get());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_CreateMessage, header_only, MSGID_STARTUP, 0);
BENCHMARK_CAPTURE(BM_CreateMessage, text_32, MSGID_TIMEZONE, 32);
BENCHMARK_CAPTURE(BM_CreateMessage, invalid_64, uint16_t{0x2A}, 64);

// A trace of CAN and CAN FD records as a logger writes them: classic frames of 0-8 bytes with
// standard and extended identifiers, FD frames of the FD sizes, now and then an error frame, on
// four channels, time stamps rising by a few hundred microseconds.
std::vector<uint8_t> canTrace(size_t records) {
  static constexpr uint8_t kFdSizes[] = {12, 16, 20, 24, 32, 48, 64};
  std::mt19937 random(7);
  std::vector<uint8_t> trace;
  uint64_t t = 1700000000000000ull;
  for (size_t i = 0; i < records; ++i) {
    t += 50 + random() % 500;
    const uint32_t kind = random() % 16;
    std::vector<uint8_t> payload;
    if (kind == 0) {
      payload = {uint8_t(random() % 4), 1, uint8_t(random() % 8), 0, 0, 0};  // error frame
    } else {
      const bool fd = kind >= 10;
      const bool extended = (random() & 1) != 0;
      const uint8_t n = fd ? kFdSizes[random() % 7] : uint8_t(random() % 9);
      const uint32_t id = extended ? random() & 0x1FFFFFFFu : random() & 0x7FFu;
      const uint32_t word = id | (extended ? 0x80000000u : 0u) | (fd ? 0x40000000u : 0u);
      payload = {uint8_t(random() % 4), uint8_t(random() % 3 == 1 ? 2 : 0), uint8_t(fd ? 0x40 : 0), n,
                 uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
      for (uint8_t b = 0; b < n; ++b) payload.push_back(uint8_t(random()));
    }
    const std::vector<uint8_t> r = record(MSGID_CAN_EXT, t, payload);
    trace.insert(trace.end(), r.begin(), r.end());
  }
  return trace;
}

// What a CAN record holds, decoded into a plain struct: the limit the factory is measured against.
struct PlainCanFrame {
  uint64_t timeStamp;
  uint16_t flagWord;
  uint8_t channel, frameType, state, dataLength;
  int32_t frameFormat;
  uint32_t id;
  uint8_t data[64];
};

// The same checks as the record decoder: the header and the length word's extent, the enum
// fields, and each field against the bytes there are.
bool plainDecode(const uint8_t* r, size_t size, PlainCanFrame& f) {
  if (size < 14) return false;
  const size_t extent = static_cast<size_t>(readUInt16BE(r)) + 2;
  if (extent < 14 || extent > size || extent < 17) return false;
  f.flagWord = readUInt16BE(r + 4);
  f.timeStamp = readUInt64BE(r + 6);
  f.channel = r[14];
  f.frameType = r[15];
  f.state = r[16];
  if (f.frameType > 3 || (f.state & 0x30) != 0) return false;
  if (f.frameType == 1) {
    f.frameFormat = 0;
    f.id = 0;
    f.dataLength = 0;
    return true;
  }
  if (extent < 22) return false;
  f.dataLength = std::min<uint8_t>(r[17], 64);
  const uint32_t word = readUInt32BE(r + 18);
  if ((word & 0x20000000u) != 0 || extent - 22 < f.dataLength) return false;
  const bool extended = (word & 0x80000000u) != 0;
  f.frameFormat = ((word & 0x40000000u) != 0 ? 2 : 0) + (extended ? 1 : 0);
  f.id = word & (extended ? 0x1FFFFFFFu : 0x7FFu);
  std::memcpy(f.data, r + 22, f.dataLength);
  return true;
}

// CPU time of the calling thread in seconds: what the rates are taken from, so that time the
// thread spends preempted on a busy machine counts for neither side.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Plain decodes per second of one round (200 passes over the trace).
double plainDecodeRound(const std::vector<uint8_t>& trace, size_t records) {
  const double start = threadCpuSeconds();
  size_t decoded = 0;
  for (int pass = 0; pass < 200; ++pass) {
    for (size_t at = 0; at + 2 <= trace.size();) {
      PlainCanFrame f;
      const size_t extent = static_cast<size_t>(readUInt16BE(trace.data() + at)) + 2;
      decoded += plainDecode(trace.data() + at, trace.size() - at, f);
      benchmark::DoNotOptimize(f);
      at += extent;
    }
  }
  const double took = threadCpuSeconds() - start;
  if (decoded != 200 * records) std::abort();
  return static_cast<double>(decoded) / took;
}

// Each CAN record of a trace through createMessage, the message dropped again, as a trace reader
// that converts or filters does. Each iteration is a round of 200 passes over the trace through
// the factory and then a round of the plain decode; both rates are the best round of their side,
// so that a round slowed by a busy machine counts for neither.
void BM_DecodeCanTrace(benchmark::State& state) {
  registerAllMessageFactories();
  constexpr size_t kRecords = 4096;
  const std::vector<uint8_t> trace = canTrace(kRecords);
  uint64_t allocations = 0;
  double best = 0;
  double limit = 0;
  for (auto _ : state) {
    const uint64_t allocationsBefore = benchsupport::allocations();
    const double start = threadCpuSeconds();
    for (int pass = 0; pass < 200; ++pass) {
      for (size_t at = 0; at + 2 <= trace.size();) {
        const size_t extent = static_cast<size_t>(readUInt16BE(trace.data() + at)) + 2;
        std::unique_ptr<MessageBase> m = createMessage(trace.data() + at, extent);
        benchmark::DoNotOptimize(m.get());
        at += extent;
      }
    }
    const double took = threadCpuSeconds() - start;
    state.SetIterationTime(took);
    best = std::max(best, 200.0 * kRecords / took);
    allocations += benchsupport::allocations() - allocationsBefore;
    limit = std::max(limit, plainDecodeRound(trace, kRecords));
  }
  const double decoded = static_cast<double>(state.iterations()) * 200 * kRecords;
  state.counters["allocs_per_item"] = static_cast<double>(allocations) / decoded;
  state.SetItemsProcessed(static_cast<int64_t>(decoded));
  benchsupport::reportLimit(state, limit, best, 3);
}
BENCHMARK(BM_DecodeCanTrace)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

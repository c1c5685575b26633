// Throughput of the XMatchPro codec on container-like data: trace records with sync words
// (CAN frames with rising time stamps), in blocks of the sizes containers use.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "messages/XMatchProCompressor.h"
#include "messages/XMatchProDecompressor.h"

namespace {

using Bytes = std::vector<uint8_t>;

// CAN records as a container packs them: 0x55AA, length, ID 1, flags, time stamp, a 10-byte
// frame head and 8 data bytes of which a few change from frame to frame.
Bytes canRecords(size_t size) {
  std::mt19937 rng(42);
  Bytes b;
  uint64_t t = 1700000000000000ULL;
  uint8_t counter = 0;
  while (b.size() < size) {
    t += 100 + rng() % 900;
    const uint8_t head[] = {0x55, 0xAA, 0x00, 0x1E, 0x00, 0x01, 0x00, 0x00};
    b.insert(b.end(), head, head + 8);
    for (int i = 7; i >= 0; --i) b.push_back(uint8_t(t >> (8 * i)));
    const uint16_t id = uint16_t(0x100 + (rng() % 8) * 0x10);
    const uint8_t frame[] = {uint8_t(rng() % 2), 0x00, 0x00, 0x00, uint8_t(id >> 8), uint8_t(id), 0x08, 0x00, 0x00, 0x00};
    b.insert(b.end(), frame, frame + 10);
    const uint8_t data[] = {counter++, 0x00, 0x20, uint8_t(rng() % 4), 0xFF, 0xFF, 0x00, 0x00};
    b.insert(b.end(), data, data + 8);
  }
  b.resize(size);
  return b;
}

void BM_Compress(benchmark::State& state) {
  const Bytes in = canRecords(size_t(state.range(0)));
  XMatchProCompressor c(16, in.size());
  Bytes out;
  for (auto _ : state) {
    out.clear();
    c.process(in.data(), in.data() + in.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.counters["ratio"] = double(out.size()) / double(in.size());
}
BENCHMARK(BM_Compress)->Arg(4096)->Arg(65535);

void BM_Expand(benchmark::State& state) {
  const Bytes in = canRecords(size_t(state.range(0)));
  Bytes stream;
  XMatchProCompressor(16, in.size()).process(in.data(), in.data() + in.size(), stream);
  XMatchProDecompressor d(16, in.size());
  Bytes out;
  for (auto _ : state) {
    out.clear();
    d.process(stream.data(), stream.data() + stream.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Expand)->Arg(4096)->Arg(65535);

// The largest dictionary, whose search and moves cost the most per tuple.
void BM_CompressDictionary4096(benchmark::State& state) {
  const Bytes in = canRecords(65535);
  XMatchProCompressor c(4096, in.size());
  Bytes out;
  for (auto _ : state) {
    out.clear();
    c.process(in.data(), in.data() + in.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_CompressDictionary4096);

}  // namespace

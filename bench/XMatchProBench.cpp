// Throughput of the XMatchPro codec on container-like data: mixed CAN and CAN FD trace records
// with sync words and rising time stamps, in one block as containers carry them. Beside each
// rate, zlib level 1 on the same bytes in the same process: the limit the codec is held to.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "messages/XMatchProCompressor.h"
#include "messages/XMatchProDecompressor.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Records as a container packs them: 0x55AA, length, channel, flags, 8-byte time stamp, a frame
// head (direction, ID, DLC) and the data. Classic frames carry 8 bytes, FD frames 12 to 64; IDs,
// counters and some signal bytes change from frame to frame, the rest stays mostly constant.
Bytes traceRecords(size_t size) {
  std::mt19937 rng(42);
  Bytes b;
  uint64_t t = 1700000000000000ULL;
  uint8_t counter = 0;
  static const uint8_t kFdLengths[] = {12, 16, 20, 24, 32, 48, 64};
  while (b.size() < size) {
    t += 100 + rng() % 900;
    const bool fd = rng() % 3 == 0;
    const uint8_t dataLength = fd ? kFdLengths[rng() % 7] : 8;
    const uint16_t length = uint16_t(22 + dataLength);
    const uint8_t channel = uint8_t(1 + rng() % 2);
    const uint8_t head[] = {0x55, 0xAA, uint8_t(length >> 8), uint8_t(length), 0x00, channel, 0x00, uint8_t(fd ? 0x04 : 0x00)};
    b.insert(b.end(), head, head + 8);
    for (int i = 7; i >= 0; --i) b.push_back(uint8_t(t >> (8 * i)));
    const uint32_t id = 0x100 + (rng() % 12) * 0x10 + (fd ? 0x400 : 0);
    const uint8_t frame[] = {uint8_t(rng() % 2), 0x00, 0x00, uint8_t(id >> 8), uint8_t(id), dataLength};
    b.insert(b.end(), frame, frame + 6);
    for (uint8_t i = 0; i < dataLength; ++i) {
      uint8_t v;
      if (i == 0) v = counter++;
      else if (i % 4 == 3) v = uint8_t(rng() % 256);  // a signal that moves
      else if (i % 4 == 1) v = uint8_t(id + i);        // constant per ID
      else v = uint8_t(i < 4 ? 0x00 : 0xFF);
      b.push_back(v);
    }
  }
  b.resize(size);
  return b;
}

constexpr size_t kBlock = 65535;  // the largest block a container's size field allows

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// zlib level 1 deflate of the same bytes, one stream reset for each pass as a codec in a loop
// would use it: bytes of input per second, the best of three timings.
double deflateRate(const Bytes& in) {
  z_stream z{};
  deflateInit(&z, 1);
  Bytes out(deflateBound(&z, uLong(in.size())));
  double best = 0;
  for (int timing = 0; timing < 3; ++timing) {
    const int rounds = 100;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      deflateReset(&z);
      z.next_in = const_cast<Bytef*>(in.data());
      z.avail_in = uInt(in.size());
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, Z_FINISH);
      benchmark::DoNotOptimize(out.data());
    }
    best = std::max(best, double(in.size()) * rounds / seconds(std::chrono::steady_clock::now() - start));
  }
  deflateEnd(&z);
  return best;
}

// zlib inflate of the level 1 stream of the same bytes, likewise: bytes of output per second.
double inflateRate(const Bytes& in) {
  Bytes packed(compressBound(uLong(in.size())));
  uLongf packedSize = uLongf(packed.size());
  compress2(packed.data(), &packedSize, in.data(), uLong(in.size()), 1);
  z_stream z{};
  inflateInit(&z);
  Bytes out(in.size());
  double best = 0;
  for (int timing = 0; timing < 3; ++timing) {
    const int rounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      inflateReset(&z);
      z.next_in = packed.data();
      z.avail_in = uInt(packedSize);
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      inflate(&z, Z_FINISH);
      benchmark::DoNotOptimize(out.data());
    }
    best = std::max(best, double(in.size()) * rounds / seconds(std::chrono::steady_clock::now() - start));
  }
  inflateEnd(&z);
  return best;
}

// Arg: dictionary size. Targets: within 2x of deflate at 16, within 5x at 4096.
void BM_Compress(benchmark::State& state) {
  const uint64_t dictionary = uint64_t(state.range(0));
  const Bytes in = traceRecords(kBlock);
  XMatchProCompressor c(dictionary, in.size());
  Bytes out;
  out.reserve(in.size() * 2);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    out.clear();
    c.process(in.data(), in.data() + in.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  const double rate = double(state.iterations()) * double(in.size()) / seconds(std::chrono::steady_clock::now() - start);
  const double limit = deflateRate(in);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  benchsupport::reportLimit(state, limit, rate, dictionary <= 16 ? 2.0 : 5.0);
  state.counters["packed"] = double(out.size()) / double(in.size());
}
BENCHMARK(BM_Compress)->Arg(16)->Arg(4096)->Unit(benchmark::kMicrosecond);

// Arg: dictionary size. Target: within 2x of inflate at both sizes.
void BM_Expand(benchmark::State& state) {
  const uint64_t dictionary = uint64_t(state.range(0));
  const Bytes in = traceRecords(kBlock);
  Bytes stream;
  XMatchProCompressor(dictionary, in.size()).process(in.data(), in.data() + in.size(), stream);
  XMatchProDecompressor d(dictionary, in.size());
  Bytes out;
  out.reserve(in.size() + 64);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    out.clear();
    d.process(stream.data(), stream.data() + stream.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  const double rate = double(state.iterations()) * double(in.size()) / seconds(std::chrono::steady_clock::now() - start);
  const double limit = inflateRate(in);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  benchsupport::reportLimit(state, limit, rate, 2.0);
}
BENCHMARK(BM_Expand)->Arg(16)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace

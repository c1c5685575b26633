// Throughput of the XMatchPro codec on container-like data: mixed CAN and CAN FD trace records
// with sync words and rising time stamps, in one block as containers carry them. Beside each
// rate, zlib level 1 on the same bytes in the same process, run beside it in every iteration: the
// limit the codec is held to. The ratio is the median of the per-iteration ratios.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "messages/containers/XMatchProCompressor.h"
#include "messages/containers/XMatchProDecompressor.h"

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

// The median of per-iteration ratios (path time / limit time, each pair measured side by side):
// one slow moment of a loaded machine moves it less than it moves a ratio of totals.
double medianRatio(std::vector<double> ratios) {
  if (ratios.empty()) return 0;
  const auto middle = ratios.begin() + std::ptrdiff_t(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  return *middle;
}

// zlib level 1 deflate of the same bytes, the stream reset for each pass as a codec in a loop
// would use it.
class Deflate {
 public:
  explicit Deflate(const Bytes& in) : in_(in) {
    deflateInit(&z_, 1);
    out_.resize(deflateBound(&z_, uLong(in.size())));
  }
  ~Deflate() { deflateEnd(&z_); }
  Deflate(const Deflate&) = delete;
  Deflate& operator=(const Deflate&) = delete;

  // One pass; its seconds.
  double run() {
    const auto start = std::chrono::steady_clock::now();
    deflateReset(&z_);
    z_.next_in = const_cast<Bytef*>(in_.data());
    z_.avail_in = uInt(in_.size());
    z_.next_out = out_.data();
    z_.avail_out = uInt(out_.size());
    deflate(&z_, Z_FINISH);
    benchmark::DoNotOptimize(out_.data());
    return seconds(std::chrono::steady_clock::now() - start);
  }

 private:
  const Bytes& in_;
  z_stream z_{};
  Bytes out_;
};

// zlib inflate of the level 1 stream of the same bytes.
class Inflate {
 public:
  explicit Inflate(const Bytes& in) : packed_(compressBound(uLong(in.size()))), out_(in.size()) {
    uLongf packedSize = uLongf(packed_.size());
    compress2(packed_.data(), &packedSize, in.data(), uLong(in.size()), 1);
    packed_.resize(packedSize);
    inflateInit(&z_);
  }
  ~Inflate() { inflateEnd(&z_); }
  Inflate(const Inflate&) = delete;
  Inflate& operator=(const Inflate&) = delete;

  // One pass; its seconds.
  double run() {
    const auto start = std::chrono::steady_clock::now();
    inflateReset(&z_);
    z_.next_in = packed_.data();
    z_.avail_in = uInt(packed_.size());
    z_.next_out = out_.data();
    z_.avail_out = uInt(out_.size());
    inflate(&z_, Z_FINISH);
    benchmark::DoNotOptimize(out_.data());
    return seconds(std::chrono::steady_clock::now() - start);
  }

 private:
  Bytes packed_;
  z_stream z_{};
  Bytes out_;
};

// Runs the path and its limit side by side in every iteration (the limit first) and reports
// the rates of both and the median of the per-iteration ratios.
template <class Limit, class Path>
void runBesideLimit(benchmark::State& state, size_t bytes, Limit& limit, Path&& path, double target) {
  double limitSeconds = 0;
  double pathSeconds = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double limitTook = limit.run();
    const auto start = std::chrono::steady_clock::now();
    path();
    const double took = seconds(std::chrono::steady_clock::now() - start);
    limitSeconds += limitTook;
    pathSeconds += took;
    if (limitTook > 0) ratios.push_back(took / limitTook);
    state.SetIterationTime(took);
  }
  const double total = double(state.iterations()) * double(bytes);
  state.SetBytesProcessed(int64_t(total));
  benchsupport::reportLimit(state, limitSeconds > 0 ? total / limitSeconds : 0, pathSeconds > 0 ? total / pathSeconds : 0,
                            target);
  state.counters["ratio"] = medianRatio(std::move(ratios));
}

// Arg: dictionary size. Targets: within 2x of deflate at 16, within 5x at 4096.
void BM_Compress(benchmark::State& state) {
  const uint64_t dictionary = uint64_t(state.range(0));
  const Bytes in = traceRecords(kBlock);
  XMatchProCompressor c(dictionary, in.size());
  Deflate limit(in);
  Bytes out;
  out.reserve(in.size() * 2);
  runBesideLimit(
      state, in.size(), limit,
      [&] {
        out.clear();
        c.process(in.data(), in.data() + in.size(), out);
        benchmark::DoNotOptimize(out.data());
      },
      dictionary <= 16 ? 2.0 : 5.0);
  state.counters["packed"] = double(out.size()) / double(in.size());
}
BENCHMARK(BM_Compress)->Arg(16)->Arg(4096)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);

// Arg: dictionary size. Target: within 2x of inflate at both sizes.
void BM_Expand(benchmark::State& state) {
  const uint64_t dictionary = uint64_t(state.range(0));
  const Bytes in = traceRecords(kBlock);
  Bytes stream;
  XMatchProCompressor(dictionary, in.size()).process(in.data(), in.data() + in.size(), stream);
  XMatchProDecompressor d(dictionary, in.size());
  Inflate limit(in);
  Bytes out;
  out.reserve(in.size() + 64);
  runBesideLimit(
      state, in.size(), limit,
      [&] {
        out.clear();
        d.process(stream.data(), stream.data() + stream.size(), out);
        benchmark::DoNotOptimize(out.data());
      },
      2.0);
}
BENCHMARK(BM_Expand)->Arg(16)->Arg(4096)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);

}  // namespace

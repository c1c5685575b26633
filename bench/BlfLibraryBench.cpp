// The BLF library writing 10 million CAN and CAN FD objects at compression level 6, beside the
// limit measured in the same run on the same objects: zlib compressing the same object stream
// at the same level in containers of the same size, which any writer of compressed BLF does at
// the least. The library adds the checks of each object, its copy into the container and the
// writes to the file. Target: at most 1.3 times the limit's time.
//
// The objects: 65,536 distinct frames of a drive's traffic (periodic identifiers on four
// channels, counters and slowly moving signal bytes, some bytes of noise), 60 % classic CAN and
// 40 % CAN FD of 12 to 64 bytes, written in passes whose time stamps move on with every object.
// Limit and library alternate pass by pass; the ratio is the median of the passes'. Opening
// and closing (the sync to disk) stay outside the timed parts.

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/blf/BlfLibrary.h"

namespace blflibrarybench {

constexpr size_t kDistinct = 65536;
constexpr size_t kObjects = 10'000'000;
constexpr int kLevel = 6;
constexpr double kTarget = 1.3;

// One object of the pool, as the library's caller holds it.
union PoolObject {
  blf::CanMessage can;
  blf::CanFdMessage64 fd;
  blf::ObjectHeaderBase base;
  PoolObject() : fd() {}
};

std::vector<PoolObject> makePool() {
  std::mt19937 random(35);
  std::vector<PoolObject> pool(kDistinct);
  static const uint8_t kFdLengths[] = {12, 16, 20, 24, 32, 48, 64};
  static const uint8_t kFdDlcs[] = {9, 10, 11, 12, 13, 14, 15};
  // 120 periodic messages, each with its own counter and signal state.
  std::vector<uint8_t> counters(120), signals(120 * 64);
  for (auto& s : signals) s = static_cast<uint8_t>(random());
  for (size_t i = 0; i < kDistinct; ++i) {
    const size_t message = random() % 120;
    const uint32_t id = 0x100 + static_cast<uint32_t>(message) * 7;
    const uint8_t channel = static_cast<uint8_t>(1 + message % 4);
    uint8_t* state = &signals[message * 64];
    for (int b = 0; b < 3; ++b) state[random() % 64] += static_cast<uint8_t>(random() % 3);
    uint8_t data[64];
    std::memcpy(data, state, 64);
    data[0] = counters[message]++;
    data[1 + random() % 7] = static_cast<uint8_t>(random());
    if (message % 5 < 3) {
      blf::CanMessage& m = pool[i].can;
      m = blf::CanMessage{};
      blf::initObject(m, blf::kCanMessage);
      m.channel = channel;
      m.dlc = 8;
      m.id = message % 11 == 0 ? (id << 16) | blf::kCanExtendedId : id;
      std::memcpy(m.data, data, 8);
    } else {
      blf::CanFdMessage64& m = pool[i].fd;
      m = blf::CanFdMessage64{};
      blf::initObject(m, blf::kCanFdMessage64);
      const int pick = static_cast<int>(message % 7);
      m.channel = channel;
      m.dlc = kFdDlcs[pick];
      m.validDataBytes = kFdLengths[pick];
      m.id = id;
      m.flags = blf::kCanFd64Edl | blf::kCanFd64Brs;
      std::memcpy(m.data, data, kFdLengths[pick]);
    }
  }
  return pool;
}

// zlib compressing the object stream in containers, as a writer must at the least.
class CompressOnly {
 public:
  CompressOnly() : chunk_(blf::kContainerSize), out_(compressBound(blf::kContainerSize)) {
    deflateInit(&stream_, kLevel);
  }
  ~CompressOnly() { deflateEnd(&stream_); }
  void add(const void* object, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(object);
    while (size > 0) {
      const size_t take = std::min(size, chunk_.size() - used_);
      std::memcpy(chunk_.data() + used_, bytes, take);
      used_ += take;
      bytes += take;
      size -= take;
      if (used_ == chunk_.size()) compress();
    }
  }
  uint64_t compressedBytes() const { return compressed_; }

 private:
  void compress() {
    deflateReset(&stream_);
    stream_.next_in = chunk_.data();
    stream_.avail_in = static_cast<uInt>(used_);
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(out_.size());
    deflate(&stream_, Z_FINISH);
    compressed_ += out_.size() - stream_.avail_out;
    benchmark::DoNotOptimize(out_.data());
    used_ = 0;
  }
  z_stream stream_{};
  std::vector<uint8_t> chunk_;
  std::vector<uint8_t> out_;
  size_t used_ = 0;
  uint64_t compressed_ = 0;
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_BlfLibrary(benchmark::State& state) {
  std::vector<PoolObject> pool = makePool();
  const std::string path = (benchsupport::scratchFolder("blf_library_bench") / "bench.blf").string();
  for (auto _ : state) {
    const blf::Handle h = blf::BLCreateFile(path.c_str(), blf::kGenericWrite);
    blf::BLSetApplication(h, 0, 1, 0, 0);
    blf::BLSetWriteOptions(h, kLevel, 0);
    const blf::SystemTime start{2024, 3, 5, 15, 10, 20, 30, 0};
    blf::BLSetMeasurementStartTime(h, &start);
    CompressOnly limit;
    std::vector<double> ratios;
    double libraryTime = 0, limitTime = 0;
    uint64_t timeStamp = 0, written = 0, failures = 0, streamBytes = 0;
    const uint64_t allocationsBefore = benchsupport::allocations();
    while (written < kObjects) {
      const size_t count = std::min<uint64_t>(kDistinct, kObjects - written);
      auto t0 = std::chrono::steady_clock::now();
      uint64_t stamp = timeStamp;
      for (size_t i = 0; i < count; ++i) {
        PoolObject& o = pool[i];
        o.can.header.timeStamp = stamp++;
        limit.add(&o, o.base.objectSize);
      }
      const double limitPass = seconds(t0);
      t0 = std::chrono::steady_clock::now();
      stamp = timeStamp;
      for (size_t i = 0; i < count; ++i) {
        PoolObject& o = pool[i];
        o.can.header.timeStamp = stamp++;
        failures += blf::BLWriteObject(h, &o.base) == 0;
        streamBytes += o.base.objectSize;
      }
      const double libraryPass = seconds(t0);
      timeStamp = stamp;
      written += count;
      limitTime += limitPass;
      libraryTime += libraryPass;
      ratios.push_back(libraryPass / limitPass);
    }
    const uint64_t allocations = benchsupport::allocations() - allocationsBefore;
    if (blf::BLCloseHandle(h) == 0 || failures != 0) state.SkipWithError(blf::lastError().c_str());
    state.SetIterationTime(libraryTime);
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    const double objectsPerSecond = written / libraryTime;
    state.counters["objects_per_s"] = objectsPerSecond;
    state.counters["MB_per_s"] = streamBytes / libraryTime / 1e6;
    state.counters["allocations_per_object"] = static_cast<double>(allocations) / written;
    state.counters["compression"] = static_cast<double>(streamBytes) / limit.compressedBytes();
    benchsupport::reportLimit(state, written / limitTime, objectsPerSecond, kTarget);
    // The ratio is the median of the passes', steadier than the totals' on a shared machine.
    state.counters["ratio"] = ratios[ratios.size() / 2];
  }
}
BENCHMARK(BM_BlfLibrary)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace blflibrarybench

// The BLF library writing 10 million CAN and CAN FD objects at compression level 6 on 4
// compression threads, beside the limit measured in the same run on the same objects: the same
// object stream in containers of the same size, compressed by libdeflate at the same level on the
// same 4 threads, written to a file and synced (BlfBenchSupport.h). The library adds the checks
// of each object, its copy into the container, the ordered writes and the file header. Target:
// at most 1.3 times the limit's time.
//
// The objects: 65,536 distinct frames of a drive's traffic (periodic identifiers on four
// channels, counters and slowly moving signal bytes, some bytes of noise), 60 % classic CAN and
// 40 % CAN FD of 12 to 64 bytes, written in passes whose time stamps move on with every object.
// Limit and library take turns run by run, each run all 10 M objects from the file's creation
// to the synced file; the ratio is the median of the runs'.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BlfBenchSupport.h"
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

constexpr size_t kRounds = 3;

// Every object once per pass with its time stamp moved on, handed to put.
template <class Put>
void allObjects(std::vector<PoolObject>& pool, Put&& put) {
  uint64_t stamp = 0;
  for (size_t written = 0; written < kObjects;) {
    const size_t count = std::min<uint64_t>(kDistinct, kObjects - written);
    for (size_t i = 0; i < count; ++i) {
      PoolObject& o = pool[i];
      o.can.header.timeStamp = stamp++;
      put(o);
    }
    written += count;
  }
}

void BM_BlfLibrary(benchmark::State& state) {
  std::vector<PoolObject> pool = makePool();
  const auto folder = benchsupport::scratchFolder("blf_library_bench");
  const std::string path = (folder / "bench.blf").string();
  const std::string limitPath = (folder / "limit.bin").string();
  std::vector<double> librarySeconds, limitSeconds, ratios;
  uint64_t streamBytes = 0, compressedBytes = 0, allocations = 0;
  for (auto _ : state) {
    for (size_t round = 0; round < kRounds; ++round) {
      auto start = benchsupport::Clock::now();
      blfbench::ParallelContainerLimit limit(blfbench::kThreads, kLevel);
      bool limitOk = limit.open(limitPath);
      allObjects(pool, [&limit](const PoolObject& o) {
        limit.add(reinterpret_cast<const uint8_t*>(&o), o.base.objectSize);
      });
      limitOk = limit.finish() && limitOk;
      limitSeconds.push_back(benchsupport::secondsSince(start));
      compressedBytes = limit.compressedBytes();
      std::filesystem::remove(limitPath);

      const blf::SystemTime begin{2024, 3, 5, 15, 10, 20, 30, 0};
      const uint64_t allocationsBefore = benchsupport::allocations();
      start = benchsupport::Clock::now();
      const blf::Handle h = blf::BLCreateFile(path.c_str(), blf::kGenericWrite);
      blf::BLSetApplication(h, 0, 1, 0, 0);
      blf::BLSetWriteOptions(h, kLevel, 0);
      blf::setCompressionThreads(h, blfbench::kThreads);
      blf::BLSetMeasurementStartTime(h, &begin);
      uint64_t failures = 0;
      streamBytes = 0;
      allObjects(pool, [&](const PoolObject& o) {
        failures += blf::BLWriteObject(h, &o.base) == 0;
        streamBytes += o.base.objectSize;
      });
      const bool closed = blf::BLCloseHandle(h) != 0;
      librarySeconds.push_back(benchsupport::secondsSince(start));
      allocations += benchsupport::allocations() - allocationsBefore;
      std::filesystem::remove(path);
      if (!closed || failures != 0 || !limitOk) {
        state.SkipWithError(("output not finished: " + blf::lastError()).c_str());
        return;
      }
      ratios.push_back(librarySeconds.back() / limitSeconds.back());
    }
    state.SetIterationTime(benchsupport::medianOf(librarySeconds));
  }
  const double objects = static_cast<double>(kObjects);
  const double libraryTime = benchsupport::medianOf(librarySeconds);
  state.counters["threads"] = blfbench::kThreads;
  state.counters["objects_per_s"] = objects / libraryTime;
  state.counters["MB_per_s"] = static_cast<double>(streamBytes) / libraryTime / 1e6;
  state.counters["allocations_per_object"] = static_cast<double>(allocations) / (objects * kRounds);
  state.counters["compression"] = static_cast<double>(streamBytes) / static_cast<double>(compressedBytes);
  benchsupport::reportLimit(state, objects / benchsupport::medianOf(limitSeconds), objects / libraryTime, kTarget);
  state.counters["ratio"] = benchsupport::medianOf(ratios);
}
BENCHMARK(BM_BlfLibrary)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace blflibrarybench

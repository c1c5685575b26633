// What the MDF 4.1 bus-logging benchmarks share: a seeded mix of classic and CAN FD frames and
// the timing of a writer against its limit in alternating passes.
#pragma once

#include "BenchSupport.h"
#include "messages/can/CANExtTraceMessage.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <random>
#include <utility>
#include <vector>

namespace mdfbench {

// The bytes stored as a writer stores its file (StoredFile: a temporary name, writes of
// blockBytes, synced and renamed): the physical limit of writing them.
inline void plainWrite(const std::string& path, const std::vector<char>& bytes, std::size_t blockBytes) {
  benchsupport::StoredFile file;
  if (file.open(path) && file.writes().write(bytes.data(), bytes.size(), blockBytes)) file.finish();
}

// Classic and CAN FD frames of every length, identifiers at random, one in five transmitted,
// on channels 0 to channels - 1, 100 µs apart from start on.
inline std::vector<CANExtTraceMessage> canFrames(std::size_t count, uint32_t seed, uint64_t start,
                                                 uint8_t channels) {
  std::mt19937 random(seed);
  const uint8_t fdLengths[] = {0, 8, 12, 16, 20, 24, 32, 48, 64};
  std::vector<CANExtTraceMessage> out;
  out.reserve(count);
  uint8_t data[64];
  for (std::size_t i = 0; i < count; ++i) {
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    const bool fd = random() % 3 == 0;
    const int32_t format = fd ? (random() % 2 ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD)
                              : (random() % 4 == 0 ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD);
    const uint8_t length = fd ? fdLengths[random() % sizeof fdLengths] : static_cast<uint8_t>(random() % 9);
    const auto channel = static_cast<uint8_t>(channels > 1 ? random() % channels : 0);
    const int32_t kind = random() % 5 == 0 ? CAN_FRAME_TX : CAN_FRAME_RX;
    const auto state = static_cast<uint8_t>(random() & 0xC0);
    const auto id = static_cast<uint32_t>(random());
    out.emplace_back(start + i * 100, channel, kind, state, format, length, id, data);
  }
  return out;
}

// Runs measured and then limit once per pass of the state, and gives the seconds of the fastest
// pass of each: the machine is shared, and the least disturbed pass is the one to compare. The
// limit runs outside the state's own timing.
template <class Measured, class Limit>
std::pair<double, double> fastestPasses(benchmark::State& state, Measured measured, Limit limit) {
  double measuredSeconds = 1e30;
  double limitSeconds = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    measured();
    const auto middle = std::chrono::steady_clock::now();
    state.PauseTiming();
    const auto limitStart = std::chrono::steady_clock::now();
    limit();
    limitSeconds =
        std::min(limitSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - limitStart).count());
    state.ResumeTiming();
    measuredSeconds = std::min(measuredSeconds, std::chrono::duration<double>(middle - start).count());
  }
  return {measuredSeconds, limitSeconds};
}

} // namespace mdfbench

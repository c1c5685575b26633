// The CAN and serial output writers (CANCorder, ASCII-hex, APN) over one million messages each,
// beside a limit measured in the same run on the same messages: a plain write of the writer's own
// output bytes (its file of one pass read back, copied message by message into a buffer of the
// writer's size and written to a file with write(2) when full). Targets: the text writers
// (CANCORDER over CAN traffic, ASCHEX over serial traffic) at most 3 times its time, the raw
// writer (APN over the serial stream of its carried protocol) at most 2 times.
//
// The million messages are 16 passes over 65,536 distinct ones, whose time stamps move on
// before every pass (outside the timed parts), so that every line is a new one. Limit and
// writer alternate batch by batch of 256 messages, each from what a conversion holds in cache
// when it writes; the ratio is the median of the passes'. Opening and closing the file stay
// outside the timed parts. Heap allocations are counted per message written.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "WriterBenchSupport.h"
#include "conversion/base/TraceFileBase.h"
#include "formats/text/APNFile.h"
#include "formats/text/AscHexFile.h"
#include "formats/text/CANCorderFile.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"

namespace canserialwritersbench {

constexpr size_t kDistinct = 65536;
constexpr size_t kPasses = 16;  // 16 * 65,536: one million messages and a little more
constexpr size_t kBatch = 256;
constexpr double kTextTarget = 3.0;
constexpr double kRawTarget = 2.0;
constexpr uint64_t kStart = 1717171717ULL * 1000000ULL;

using namespace writerbench;

// CAN traffic of a vehicle on four channels: mostly received frames of 8 bytes or fewer, some
// transmitted, some CAN FD, a few error frames and transmit requests, now and then a marker;
// a few hundred microseconds apart.
Messages canMix() {
  std::mt19937 random(20260621);
  Messages mix;
  uint64_t t = kStart;
  uint16_t marker = 1;
  uint8_t data[64];
  while (mix.size() < kDistinct) {
    t += 50 + random() % 400;
    const uint32_t pick = random() % 1000;
    if (pick == 0) {
      mix.push_back(std::make_unique<MarkerMessage>(marker++, t));
      continue;
    }
    const auto channel = static_cast<uint8_t>(random() % 4);
    const int32_t type = pick < 5 ? CAN_FRAME_ERROR : pick < 8 ? CAN_FRAME_TXRQ : pick < 150 ? CAN_FRAME_TX : CAN_FRAME_RX;
    const bool fd = pick >= 900;
    const bool extended = random() % 5 == 0;
    static constexpr uint8_t kFdLengths[] = {12, 16, 24, 32, 48, 64};
    const uint8_t length = fd ? kFdLengths[random() % 6] : random() % 4 == 0 ? static_cast<uint8_t>(random() % 9) : 8;
    for (uint8_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(random());
    const int32_t format = fd ? (extended ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD)
                              : (extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD);
    mix.push_back(std::make_unique<CANExtTraceMessage>(t, channel, type, fd ? CAN_STATE_BRS : 0, format, length,
                                                       extended ? random() & 0x1FFFFFFF : random() & 0x7FF, data));
  }
  return mix;
}

// Serial traffic: the lines of a carried protocol (0xAA or 0xBB lead byte, other lines now and
// then, CR LF ends) received in chunks of 1 to 32 bytes on up to four channels, in runs on one
// channel, now and then a marker.
Messages serialMix() {
  std::mt19937 random(20260622);
  std::string stream;
  while (stream.size() < kDistinct * 20) {
    stream += random() % 8 == 0 ? '\x55' : random() % 2 == 0 ? '\xAA' : '\xBB';
    const size_t length = 8 + random() % 40;
    for (size_t i = 0; i < length; ++i) stream += static_cast<char>(0x20 + random() % 0x5F);
    stream += "\r\n";
  }
  Messages mix;
  uint64_t t = kStart;
  uint16_t marker = 1;
  uint8_t channel = 0;
  size_t at = 0;
  while (mix.size() < kDistinct) {
    t += 100 + random() % 3000;
    if (random() % 1000 == 0) {
      mix.push_back(std::make_unique<MarkerMessage>(marker++, t));
      continue;
    }
    if (random() % 40 == 0) channel = static_cast<uint8_t>(random() % 4);
    const size_t size = 1 + random() % 32;
    if (at + size > stream.size()) at = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data() + at);
    mix.push_back(std::make_unique<SerialDataTraceMessage>(t, channel, SERIAL_PROTO_NONE, 0, bytes, bytes + size));
    at += size;
  }
  return mix;
}

void runWriter(benchmark::State& state, Messages mix, const WriterFactory& makeWriter, double target) {
  Tally tally;
  const auto bytes = runBesideOwnBytes(state, makeWriter, mix, benchsupport::scratchFolder("can_serial_writers_bench"),
                                       "out", kPasses, kBatch, tally);
  if (!bytes) return;
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.counters["bytes_per_message"] = messages > 0 ? static_cast<double>(*bytes) / messages : 0;
  tally.report(state, messages, target, "message");
}

void BM_TextWriter(benchmark::State& state, const char* format) {
  const std::string id = format;
  if (id == "CANCORDER")
    runWriter(state, canMix(), [] { return std::make_unique<CANCorderFile>(); }, kTextTarget);
  else
    runWriter(state, serialMix(), [] { return std::make_unique<AscHexFile>(); }, kTextTarget);
}

void BM_RawWriter(benchmark::State& state, const char*) {
  runWriter(state, serialMix(), [] { return std::make_unique<APNFile>(); }, kRawTarget);
}

BENCHMARK_CAPTURE(BM_TextWriter, CANCORDER, "CANCORDER")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextWriter, ASCHEX, "ASCHEX")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawWriter, APN, "APN")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace canserialwritersbench

// The serial family of output writers over one million messages of a realistic mix, each beside
// a limit measured in the same run on the same messages: a plain write of the writer's own output
// bytes (its file of one pass read back, copied message by message into a buffer of the writer's
// size and written to a file with write(2) when full). Targets: the text writers (serial debug,
// serial trace analyser, trace client with and without time) at most 3 times its time, the raw
// writers (raw serial, QXDM) at most 2 times.
//
// The million messages are 16 passes over 65,536 distinct ones, whose time stamps move on
// before every pass (outside the timed parts). Limit and writer alternate batch by batch of 256
// messages, each from what a conversion holds in cache when it writes, so that both see the same
// machine; the ratio is the median of the passes'. Opening and closing the file stay outside the
// timed parts. Heap allocations are counted per message written.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "WriterBenchSupport.h"
#include "conversion/base/TraceFileBase.h"
#include "formats/text/QXDMLogFile.h"
#include "formats/text/RawSerialFile.h"
#include "formats/text/SerialDebugFile.h"
#include "formats/text/StaFile.h"
#include "formats/text/TraceClientFile.h"
#include "formats/text/TraceClientTSFile.h"
#include "messages/core/MessageBase.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/inputs/TTYTraceMessage.h"
#include "messages/system/MarkerMessage.h"

namespace serialwritersbench {

constexpr size_t kDistinct = 65536;
constexpr size_t kPasses = 16;  // 16 * 65,536: one million messages and a little more
constexpr size_t kRawBuffer = 64 * 1024;
constexpr size_t kBatch = 256;

using namespace writerbench;

// Lines of modems, consoles and navigation units as they come over serial lines and terminals.
std::string someLine(std::mt19937& random) {
  switch (random() % 5) {
    case 0:
      return "AT+CSQ=" + std::to_string(random() % 32) + ",99\r\n";
    case 1:
      return "+CREG: 0," + std::to_string(random() % 6) + "\r\nOK\r\n";
    case 2:
      return "[" + std::to_string(random() % 10000) + ".123456] usb 1-1: new high-speed USB device number " +
             std::to_string(random() % 128) + " using ehci-pci\n";
    case 3:
      return "nav: route recalculated, " + std::to_string(random() % 500) + " km left, eta 17:" +
             std::to_string(10 + random() % 50) + "\n";
    default:
      return "D/AudioFlinger(" + std::to_string(1000 + random() % 9000) + "): mixer underrun on track " +
             std::to_string(random() % 32) + "\r\n";
  }
}

// Cuts a channel's stream into chunks of 1 to 64 bytes, as the logger records them.
template <class Make>
void addChunks(Messages& mix, std::mt19937& random, const std::string& stream, uint64_t& timeStamp, Make make) {
  for (size_t offset = 0; offset < stream.size() && mix.size() < kDistinct;) {
    const size_t size = std::min<size_t>(stream.size() - offset, 1 + random() % 64);
    timeStamp += 20 + random() % 800;
    mix.push_back(make(timeStamp, stream.substr(offset, size)));
    offset += size;
  }
}

std::unique_ptr<MessageBase> serialChunk(uint64_t timeStamp, uint8_t channel, int32_t protocol, const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return std::make_unique<SerialDataTraceMessage>(timeStamp, channel, protocol, 0, data, data + bytes.size());
}

std::unique_ptr<MessageBase> ttyChunk(uint64_t timeStamp, uint8_t channel, const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return std::make_unique<TTYTraceMessage>(timeStamp, channel, TTYTraceMessage::TTY_PROTO_NONE, data,
                                           data + bytes.size());
}

// Serial lines and terminals of a vehicle's units, a few lines of one channel at a time, now
// and then a marker.
Messages serialDebugMix() {
  std::mt19937 random(20260621);
  Messages mix;
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  uint16_t marker = 1;
  while (mix.size() < kDistinct) {
    const bool tty = random() % 3 == 0;
    const auto channel = static_cast<uint8_t>(random() % 3);
    std::string stream;
    for (uint32_t lines = 1 + random() % 4; lines > 0; --lines) stream += someLine(random);
    addChunks(mix, random, stream, timeStamp, [&](uint64_t t, const std::string& bytes) {
      return tty ? ttyChunk(t, channel, bytes) : serialChunk(t, channel, SERIAL_PROTO_NONE, bytes);
    });
    if (random() % 200 == 0 && mix.size() < kDistinct) mix.push_back(std::make_unique<MarkerMessage>(marker++, timeStamp));
  }
  return mix;
}

// One serial line of plain data, now and then a marker.
Messages plainSerialMix() {
  std::mt19937 random(20260622);
  Messages mix;
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  uint16_t marker = 1;
  while (mix.size() < kDistinct) {
    addChunks(mix, random, someLine(random), timeStamp, [](uint64_t t, const std::string& bytes) {
      return serialChunk(t, 0, SERIAL_PROTO_NONE, bytes);
    });
    if (random() % 200 == 0 && mix.size() < kDistinct) mix.push_back(std::make_unique<MarkerMessage>(marker++, timeStamp));
  }
  return mix;
}

// Trace-client frames of a unit's log: entry byte, running number, module name and message;
// now and then a few stray bytes between frames.
Messages traceClientMix() {
  std::mt19937 random(20260623);
  static const char* const kModules[] = {"NAV", "AUDIO", "HMI", "TUNER", "BT"};
  Messages mix;
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  uint32_t number = 1;
  while (mix.size() < kDistinct) {
    std::string stream;
    for (uint32_t frames = 1 + random() % 6; frames > 0; --frames) {
      std::string body = kModules[random() % 5];
      body.resize(10, '\0');
      body += someLine(random);
      const size_t length = body.size() + 7;
      const uint32_t entry = number++;
      stream += std::string{'{', static_cast<char>(length >> 8), static_cast<char>(length), 0, 0,
                            static_cast<char>(random() % 0x40), static_cast<char>(entry >> 24),
                            static_cast<char>(entry >> 16), static_cast<char>(entry >> 8), static_cast<char>(entry), 0, 0};
      stream += body;
      if (random() % 50 == 0) stream += "\x01\x02";
    }
    addChunks(mix, random, stream, timeStamp, [](uint64_t t, const std::string& bytes) {
      return serialChunk(t, 0, SERIAL_PROTO_TRACECLIENT, bytes);
    });
  }
  return mix;
}

// A terminal carrying a modem's binary diagnostic log: chunks of 1 to 512 bytes of any value.
Messages rawMix() {
  std::mt19937 random(20260624);
  Messages mix;
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  while (mix.size() < kDistinct) {
    std::string bytes(1 + random() % 512, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    timeStamp += 20 + random() % 800;
    mix.push_back(ttyChunk(timeStamp, 0, bytes));
  }
  return mix;
}

using MixFactory = std::function<Messages()>;

void runWriter(benchmark::State& state, const WriterFactory& makeWriter, const MixFactory& makeMix, double target) {
  Messages mix = makeMix();
  Tally tally;
  const auto bytes = runBesideOwnBytes(state, makeWriter, mix, benchsupport::scratchFolder("serial_writers_bench"),
                                       "out.txt", kPasses, kBatch, tally, kRawBuffer);
  if (!bytes) return;
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.counters["bytes_per_message"] = messages > 0 ? static_cast<double>(*bytes) / messages : 0;
  tally.report(state, messages, target, "message");
}

void BM_TextWriter(benchmark::State& state, const WriterFactory& makeWriter, const MixFactory& makeMix) {
  runWriter(state, makeWriter, makeMix, 3.0);
}

void BM_RawWriter(benchmark::State& state, const WriterFactory& makeWriter, const MixFactory& makeMix) {
  runWriter(state, makeWriter, makeMix, 2.0);
}

// One entry per format of the family.
BENCHMARK_CAPTURE(BM_TextWriter, SERIAL_DEBUG, [] { return std::make_unique<SerialDebugFile>(); }, serialDebugMix)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextWriter, STA, [] { return std::make_unique<StaFile>(); }, plainSerialMix)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextWriter, TCLOG, [] { return std::make_unique<TraceClientFile>(); }, traceClientMix)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextWriter, TCLOG_TS, [] { return std::make_unique<TraceClientTSFile>(); }, traceClientMix)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawWriter, RAW_SERIAL, [] { return std::make_unique<RawSerialFile>(); }, rawMix)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawWriter, QXDM_RAW_SERIAL, [] { return std::make_unique<QXDMLogFile>(); }, rawMix)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace serialwritersbench

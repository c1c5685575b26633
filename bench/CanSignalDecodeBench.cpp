// CAN signal decoding: CANSignal::decodeMessage over a drive's worth of classic CAN frames, 10
// signals per frame, beside a plain bit-extraction loop that takes the same positions out of the
// same frames (positions found by a precomputed index, no look-up, no value records). Both run
// in every iteration, so both see the same load of a shared machine; the limit is the plain
// loop's rate. Target: at most 2 times slower.

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "filter/signals/CANSignal.h"
#include "messages/can/CANExtTraceMessage.h"

namespace CanSignalDecodeBench {

constexpr double kDecodeTarget = 2.0;
constexpr size_t kMessages = 120;          // distinct frames of a vehicle network
constexpr size_t kSignalsPerMessage = 10;
constexpr size_t kFrames = 200000;         // the frame pool; 50 iterations give 10 M frames
constexpr int kIterations = 50;

struct Position {
  uint16_t startbit;
  uint8_t bits;
  bool bigEndian;
  bool isSigned;
};

// The plain loop's extraction: the 8 bytes as one little-endian word (Intel) or one big-endian
// word (Motorola), then a shift and a mask.
inline uint64_t extract(const uint8_t* data, const Position& p) {
  uint64_t word;
  std::memcpy(&word, data, 8);
  uint64_t value;
  if (!p.bigEndian) {
    value = word >> p.startbit;
  } else {
    word = __builtin_bswap64(word);
    // Motorola: the most significant bit's position counted from the word's top.
    const unsigned msbFromTop = (p.startbit / 8) * 8 + (7 - p.startbit % 8);
    value = word >> (64 - msbFromTop - p.bits);
  }
  const uint64_t mask = p.bits >= 64 ? ~0ull : (1ull << p.bits) - 1;
  value &= mask;
  if (p.isSigned && (value >> (p.bits - 1)) != 0) value |= ~mask;
  return value;
}

struct Data {
  signalRegistry_t registry;
  std::vector<std::unique_ptr<CANSignal>> signals;
  std::vector<std::vector<Position>> positions;  // per message
  std::vector<std::unique_ptr<CANExtTraceMessage>> frames;
  std::vector<uint16_t> frameMessage;  // the message index of each frame
};

const Data& benchData() {
  static Data* const data = [] {
    auto* d = new Data;
    std::mt19937 random(34102);
    std::vector<uint32_t> ids;
    std::vector<bool> extended;
    for (size_t m = 0; m < kMessages; ++m) {
      const bool ext = random() % 8 == 0;
      const uint32_t id = ext ? 0x18000000u + static_cast<uint32_t>(random() % 0xFFFFFF) : 0x100u + static_cast<uint32_t>(m) * 7;
      ids.push_back(id);
      extended.push_back(ext);
      // Ten fields over the 64 bits: widths from 1 to 12 bits, the rest of the frame unused.
      const bool bigEndian = random() % 3 == 0;
      std::vector<Position> layout;
      unsigned at = 0;
      for (size_t s = 0; s < kSignalsPerMessage; ++s) {
        const unsigned bits = 1 + random() % 6;
        Position p{};
        p.bits = static_cast<uint8_t>(bits);
        p.bigEndian = bigEndian;
        p.isSigned = random() % 4 == 0 && bits > 1;
        if (!bigEndian) {
          p.startbit = static_cast<uint16_t>(at);
        } else {
          // The same bit range in Motorola numbering: the start bit names its most significant bit.
          const unsigned msbFromTop = at;  // counted from byte 0's bit 7
          p.startbit = static_cast<uint16_t>(msbFromTop / 8 * 8 + 7 - msbFromTop % 8);
        }
        layout.push_back(p);
        at += bits;
        canSignalDef_t def;
        def.instance = "m";
        def.instance.append(std::to_string(m)).append(1, 's').append(std::to_string(s));
        def.signal = def.instance;
        def.busType = 1;
        def.msgId = id;
        def.extended = ext;
        def.startbit = p.startbit;
        def.bits = p.bits;
        def.endian = p.bigEndian;
        def.type = p.isSigned ? SVT_SIGNED : SVT_UNSIGNED;
        def.scale = 0.5;
        d->signals.push_back(std::make_unique<CANSignal>(def, false, &d->registry));
      }
      d->positions.push_back(std::move(layout));
    }
    // Frames: busy messages more often than slow ones, random payloads, most 8 bytes long.
    std::vector<double> weights;
    for (size_t m = 0; m < kMessages; ++m) weights.push_back(1.0 + static_cast<double>(m % 10) * (m % 3 == 0 ? 3 : 1));
    std::discrete_distribution<size_t> message(weights.begin(), weights.end());
    uint8_t payload[8];
    for (size_t f = 0; f < kFrames; ++f) {
      const size_t m = message(random);
      for (auto& b : payload) b = static_cast<uint8_t>(random());
      d->frames.push_back(std::make_unique<CANExtTraceMessage>(
          1700000000000000ull + f * 100, static_cast<uint8_t>(0), CAN_FRAME_RX, 0,
          extended[m] ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD, 8, ids[m], payload));
      d->frameMessage.push_back(static_cast<uint16_t>(m));
    }
    return d;
  }();
  return *data;
}

// Both ways must give the same raw values, or the comparison means nothing.
bool sameValues(const Data& data) {
  std::vector<uint64_t> ids;
  for (size_t f = 0; f < 2000; ++f) {
    const CANExtTraceMessage& frame = *data.frames[f];
    CANSignal::decodeMessage(frame, ids, 0, const_cast<signalRegistry_t*>(&data.registry));
    const size_t m = data.frameMessage[f];
    for (size_t s = 0; s < kSignalsPerMessage; ++s) {
      uint64_t raw = 0;
      uint64_t timestamp = 0;
      data.signals[m * kSignalsPerMessage + s]->read(raw, timestamp);
      if (raw != extract(frame.getData(), data.positions[m][s])) return false;
    }
  }
  return true;
}

void BM_CanSignalDecode(benchmark::State& state) {
  const Data& data = benchData();
  if (!sameValues(data)) state.SkipWithError("the plain loop and the signals disagree");
  std::vector<uint64_t> ids;
  ids.reserve(kSignalsPerMessage);
  // The plain loop stores each of a frame's values, as the signals write each record, and the
  // stores stay: one of them feeds a sum every frame and the array is handed on after the loop.
  std::vector<uint64_t> plainValues(kSignalsPerMessage);
  double seconds = 0;
  double plainSeconds = 0;
  uint64_t written = 0;
  uint64_t checksum = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (size_t f = 0; f < data.frames.size(); ++f) {
      const CANExtTraceMessage& frame = *data.frames[f];
      const auto& layout = data.positions[data.frameMessage[f]];
      for (size_t s = 0; s < layout.size(); ++s) plainValues[s] = extract(frame.getData(), layout[s]);
      checksum += plainValues[f % kSignalsPerMessage];
    }
    benchmark::DoNotOptimize(plainValues.data());
    const std::chrono::duration<double> plain = std::chrono::steady_clock::now() - start;
    plainSeconds += plain.count();

    const uint64_t allocationsBefore = benchsupport::allocations();
    start = std::chrono::steady_clock::now();
    for (const auto& frame : data.frames) {
      CANSignal::decodeMessage(*frame, ids, 0, const_cast<signalRegistry_t*>(&data.registry));
      written += ids.size();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    allocations += benchsupport::allocations() - allocationsBefore;
    seconds += took.count();
    state.SetIterationTime(took.count());
  }
  benchmark::DoNotOptimize(checksum);
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(data.frames.size());
  if (written != static_cast<uint64_t>(frames) * kSignalsPerMessage) state.SkipWithError("not every signal was written");
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["signals_per_frame"] = static_cast<double>(kSignalsPerMessage);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  benchsupport::reportLimit(state, plainSeconds > 0 ? frames / plainSeconds : 0, seconds > 0 ? frames / seconds : 0,
                            kDecodeTarget);
}
BENCHMARK(BM_CanSignalDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kIterations);

}  // namespace CanSignalDecodeBench

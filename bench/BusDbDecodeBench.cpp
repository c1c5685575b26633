// Decoding ten database signals per CAN frame, beside a plain bit-extraction loop over the same
// frames and the same positions, measured in the same run. The frames are a recorded drive's
// mix: mostly classic frames of 8 bytes, some shorter ones, some CAN FD ones, a few cut short,
// and signals of both byte orders, signed, unsigned and float.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "busdb/CanDBMessage.h"
#include "busdb/CanPositionField.h"

namespace busdbbench {

constexpr size_t kSignalsPerMessage = 10;
constexpr double kDecodeTarget = 2.0;

// One frame of the set: which message it is, and its payload in the set's byte store.
struct Frame {
  uint32_t message;
  uint32_t offset;
  uint8_t length;
};

// Messages with ten signals each, and frames of them. Made once per process; reusable by every
// decoder that is to be compared on the same traffic.
struct CanFrameSet {
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  std::vector<Frame> frames;
  std::vector<uint8_t> bytes;
};

uint8_t messageLength(std::mt19937& random) {
  const uint32_t pick = random() % 100;
  if (pick < 70) return 8;
  if (pick < 85) return static_cast<uint8_t>(1 + random() % 7);
  static constexpr uint8_t kFd[] = {12, 16, 20, 24, 32, 48, 64};
  return kFd[random() % std::size(kFd)];
}

std::unique_ptr<CanDBMessage> makeMessage(std::mt19937& random, uint32_t id) {
  auto message = std::make_unique<CanDBMessage>();
  message->setId(id);
  std::string name = "Msg";
  name += std::to_string(id);
  message->setName(name);
  const uint8_t length = messageLength(random);
  message->setLength(length);
  message->setCanFd(length > 8);
  const uint32_t bits = length * 8u;
  for (size_t k = 0; k < kSignalsPerMessage; ++k) {
    auto signal = std::make_shared<CanDBSignal>();
    std::string signalName = "S";
    signalName += std::to_string(k);
    signal->setName(signalName);
    const uint32_t kind = random() % 10;
    uint32_t size = 1 + random() % std::min<uint32_t>(bits, 16);
    if (kind == 0 && bits >= 32) {
      signal->setValueType(DBSignal::kIeeeFloat);
      size = 32;
    } else {
      signal->setValueType(kind < 5 ? DBSignal::kUnsigned : DBSignal::kSigned);
      if (kind == 9 && bits >= 32) size = 17 + random() % 16;
    }
    const bool littleEndian = random() % 3 != 0;
    signal->setBitLength(static_cast<uint8_t>(size));
    signal->setByteOrder(littleEndian ? 1 : 0);
    signal->setFactor(random() % 2 ? 0.1 : 1.0);
    signal->setOffset(random() % 4 == 0 ? -40.0 : 0.0);
    const int32_t first = static_cast<int32_t>(random() % (bits - size + 1));
    const int32_t start = littleEndian ? first : DBSignal::mirrorBitNumbering(first);
    signal->addPositionField(createCanPositionField(start, message->getName(), "", static_cast<int32_t>(id), 1));
    message->addSignal(std::move(signal));
  }
  return message;
}

const CanFrameSet& canFrameSet() {
  static const CanFrameSet set = [] {
    CanFrameSet s;
    std::mt19937 random(20260131);
    for (uint32_t m = 0; m < 300; ++m) s.messages.push_back(makeMessage(random, 0x100 + m * 3));
    constexpr size_t kFrames = 1 << 20;
    s.frames.reserve(kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
      // Busy messages are sent more often than the rest.
      const uint32_t m = std::min<uint32_t>(static_cast<uint32_t>(s.messages.size() - 1),
                                            static_cast<uint32_t>(random() % 40 + (random() % 4 == 0 ? random() % 300 : 0)));
      uint8_t length = s.messages[m]->getLength();
      if (random() % 100 == 0 && length > 1) length = static_cast<uint8_t>(random() % length);  // cut short
      s.frames.push_back(Frame{m, static_cast<uint32_t>(s.bytes.size()), length});
      for (uint8_t b = 0; b < length; ++b) s.bytes.push_back(static_cast<uint8_t>(random()));
    }
    return s;
  }();
  return set;
}

// What a hand-written decoder would keep per signal: the bytes, shift, mask and scaling.
struct PlainSignal {
  uint32_t firstByte;
  uint32_t lastByte;
  uint32_t shift;
  uint64_t mask;
  uint32_t bits;
  bool littleEndian;
  int32_t valueType;
  double factor;
  double offset;
};

std::vector<PlainSignal> plainSignals(const CanFrameSet& set) {
  std::vector<PlainSignal> plain;
  for (const auto& message : set.messages) {
    for (const auto& s : message->getSignals()) {
      const int32_t start = s->getPositionField()->getStartBit();
      const uint32_t bits = s->getBitLength();
      PlainSignal p{};
      p.littleEndian = s->isLittleEndian();
      p.firstByte = static_cast<uint32_t>(start) / 8;
      if (p.littleEndian) {
        p.lastByte = (static_cast<uint32_t>(start) + bits - 1) / 8;
        p.shift = static_cast<uint32_t>(start) % 8;
      } else {
        const uint32_t lsb = static_cast<uint32_t>(DBSignal::mirrorBitNumbering(start)) + bits - 1;
        p.lastByte = lsb / 8;
        p.shift = 7 - lsb % 8;
      }
      p.bits = bits;
      p.mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
      p.valueType = s->getValueType();
      p.factor = s->getFactor();
      p.offset = s->getOffset();
      plain.push_back(p);
    }
  }
  return plain;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The plain loop: bounds check, bytes assembled, shifted, masked, sign-extended, scaled.
// Frames per second, the best of three passes over the set.
double plainFrameRate(const CanFrameSet& set) {
  const std::vector<PlainSignal> plain = plainSignals(set);
  double best = 0;
  for (int pass = 0; pass < 3; ++pass) {
    double sum = 0;
    const double start = threadCpuSeconds();
    for (const Frame& f : set.frames) {
      const uint8_t* data = set.bytes.data() + f.offset;
      const PlainSignal* signals = plain.data() + f.message * kSignalsPerMessage;
      for (size_t k = 0; k < kSignalsPerMessage; ++k) {
        const PlainSignal& p = signals[k];
        if (p.lastByte >= f.length) continue;
        uint64_t raw = 0;
        if (p.littleEndian) {
          for (uint32_t b = p.lastByte + 1; b-- > p.firstByte;) raw = (raw << 8) | data[b];
        } else {
          for (uint32_t b = p.firstByte; b <= p.lastByte; ++b) raw = (raw << 8) | data[b];
        }
        raw = (raw >> p.shift) & p.mask;
        double number;
        if (p.valueType == DBSignal::kSigned) {
          const uint64_t sign = uint64_t{1} << (p.bits - 1);
          number = static_cast<double>(static_cast<int64_t>((raw ^ sign) - sign));
        } else if (p.valueType == DBSignal::kIeeeFloat) {
          number = std::bit_cast<float>(static_cast<uint32_t>(raw));
        } else {
          number = static_cast<double>(raw);
        }
        sum += number * p.factor + p.offset;
      }
    }
    const double took = threadCpuSeconds() - start;
    benchmark::DoNotOptimize(sum);
    if (took > 0) best = std::max(best, static_cast<double>(set.frames.size()) / took);
  }
  return best;
}

// Decoders prepared per signal before the timed loop, as a recording's decoder keeps them.
void BM_DBSignalDecode(benchmark::State& state) {
  const CanFrameSet& set = canFrameSet();
  std::vector<DBSignal::Decoder> decoders;
  for (const auto& message : set.messages) {
    for (const auto& signal : message->getSignals()) decoders.push_back(signal->prepareDecoder());
  }
  const uint64_t allocationsBefore = benchsupport::allocations();
  size_t invalid = 0;
  const double start = threadCpuSeconds();
  for (auto _ : state) {
    double sum = 0;
    for (const Frame& f : set.frames) {
      const uint8_t* data = set.bytes.data() + f.offset;
      const DBSignal::Decoder* signals = decoders.data() + f.message * kSignalsPerMessage;
      for (size_t k = 0; k < kSignalsPerMessage; ++k) {
        const std::optional<double> value = signals[k].decode(data, f.length);
        if (value) {
          sum += *value;
        } else {
          ++invalid;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  const double took = threadCpuSeconds() - start;
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(set.frames.size());
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["allocs_per_item"] = static_cast<double>(benchsupport::allocations() - allocationsBefore) / frames;
  state.counters["invalid_per_frame"] = static_cast<double>(invalid) / frames;
  benchsupport::reportLimit(state, plainFrameRate(set), took > 0 ? frames / took : 0, kDecodeTarget);
}
BENCHMARK(BM_DBSignalDecode)->Unit(benchmark::kMillisecond);

// The same through each message's signal list, every signal worked out again per frame: the
// cost of decoding without preparing (no target).
void BM_DBSignalDecodeUnprepared(benchmark::State& state) {
  const CanFrameSet& set = canFrameSet();
  const double start = threadCpuSeconds();
  for (auto _ : state) {
    double sum = 0;
    for (const Frame& f : set.frames) {
      const uint8_t* data = set.bytes.data() + f.offset;
      for (const auto& signal : set.messages[f.message]->getSignals()) sum += signal->decode(data, f.length).value_or(0);
    }
    benchmark::DoNotOptimize(sum);
  }
  const double took = threadCpuSeconds() - start;
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(set.frames.size());
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  benchsupport::reportLimit(state, plainFrameRate(set), took > 0 ? frames / took : 0);
}
BENCHMARK(BM_DBSignalDecodeUnprepared)->Unit(benchmark::kMillisecond);

}  // namespace busdbbench

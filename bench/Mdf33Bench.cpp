// The two MDF 3.3 writers over ten million CAN frames of a realistic mix, each beside the limit
// measured in the same run on the same frames:
//
// - BM_Mdf33Logging: the logging writer ("MDF") beside a plain write of the same record bytes
//   (each frame's 79-byte record, made before the run, copied into one buffer that goes to a
//   file with write() whenever it is full). Target: at most 2 times the plain write. It runs at
//   two output sizes (one and ten million frames); beside the rate stand the bytes written and
//   the process's peak resident memory after them, which stays that of the frame mix however
//   large the file grows.
// - BM_Mdf33Signals: the CAN signal writer ("MDF_CAN_SIG") on a database of ten signals per
//   message beside decoding the same ten signals of each frame alone with the database's
//   prepared decoders. The writer's close, which composes the file from its records, counts to
//   the writer's time. Target: at most 2 times the decode.
//
// The frames are passes over 65,536 distinct ones (two channels, classic frames of 0 to 8 bytes
// and CAN FD frames up to 64, standard and extended identifiers, busy messages more often), whose
// time stamps move on before every pass (outside the timed parts). Each pass goes in batches of
// 256; on each batch the limit and then the writer take their turn, each from what a conversion
// has in cache when it writes (outside the timed parts). Heap allocations are counted per frame.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "WriterBenchSupport.h"
#include "busdb/CanDBMessage.h"
#include "busdb/CanDataBase.h"
#include "busdb/DBSignal.h"
#include "conversion/base/TraceFileBase.h"
#include "device/base/ChannelTypeCodes.h"
#include "mdf/mdf33/MDFCANSignalFile.h"
#include "mdf/mdf33/MDFFile.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageBase.h"

namespace mdf33bench {

constexpr size_t kDistinct = 65536;
constexpr size_t kTenMillionPasses = 153;  // 153 x 65,536 = 10,027,008 frames
constexpr size_t kOneMillionPasses = 16;
constexpr double kTarget = 2.0;
constexpr size_t kPlainBuffer = 64 * 1024;
constexpr size_t kBatch = 256;
constexpr size_t kSignalsPerMessage = 10;
constexpr uint32_t kDatabaseMessages = 60;

using Bytes = std::vector<uint8_t>;
using writerbench::Messages;
using writerbench::Tally;

// ---- the logging writer

// One frame and the record a logging file holds of it (record ID, type, channel + 1, identifier,
// direction, remote flag, length, 64 data bytes, time in 10 µs ticks since the file's first frame).
struct LogItem {
  std::unique_ptr<MessageBase> message;
  Bytes record;
};

void le(Bytes& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes logRecord(uint8_t channel, uint32_t id, const Bytes& data, uint32_t ticks) {
  Bytes r = {0, 0};
  le(r, channel + 1u, 2);
  le(r, id, 4);
  r.insert(r.end(), {0, 0, static_cast<uint8_t>(data.size())});
  r.insert(r.end(), data.begin(), data.end());
  r.resize(11 + 64, 0);
  le(r, ticks, 4);
  return r;
}

size_t frameLength(std::mt19937& random) {
  static constexpr size_t kFd[] = {12, 16, 20, 24, 32, 48, 64};
  const uint32_t pick = random() % 100;
  if (pick < 75) return 8;
  if (pick < 90) return random() % 8;
  return kFd[random() % std::size(kFd)];
}

std::vector<LogItem> logMix() {
  std::mt19937 random(20260402);
  std::vector<LogItem> mix;
  mix.reserve(kDistinct);
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  const uint64_t first = timeStamp + 1;
  while (mix.size() < kDistinct) {
    timeStamp += 20 + random() % 300;
    const auto channel = static_cast<uint8_t>(random() % 2);
    const bool extended = random() % 5 == 0;
    const uint32_t id = extended ? random() % 0x20000000 : random() % 0x800;
    const size_t length = frameLength(random);
    const bool fd = length > 8;
    Bytes data(length);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    const int32_t format = fd ? (extended ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD)
                              : (extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD);
    mix.push_back({std::make_unique<CANExtTraceMessage>(timeStamp, channel, CAN_FRAME_RX, 0, format,
                                                        static_cast<uint8_t>(length), id, data.data()),
                   logRecord(channel, id, data, static_cast<uint32_t>((timeStamp - first) / 10))});
  }
  return mix;
}

std::unique_ptr<TraceFileBase> logWriter() { return std::make_unique<MDFFile>(); }

void BM_Mdf33Logging(benchmark::State& state) {
  const auto passes = static_cast<size_t>(state.range(0));
  std::vector<LogItem> mix = logMix();
  const uint64_t span = writerbench::spanOf(*mix.front().message, *mix.back().message);
  const std::filesystem::path folder = benchsupport::scratchFolder("mdf33_bench");
  const std::string path = (folder / "out.log").string();
  writerbench::PlainLimitFile plain((folder / "plain.log").string(), kPlainBuffer);
  Messages copies;
  Tally tally;
  const double rssBefore = benchsupport::peakResidentMiB();
  const auto bytes = writerbench::runIterations(state, logWriter, path, plain, passes, [&](TraceFileBase& writer) {
    for (auto& item : mix) item.message->setTimeStamp(item.message->getTimeStamp() + span);
    return writerbench::alternateInBatches(
        tally, mix.size(), kBatch, writer, copies,
        [&](size_t begin, size_t end) {
          uint64_t sum = 0;
          for (size_t i = begin; i < end; ++i)
            for (const uint8_t b : mix[i].record) sum += b;
          return sum;
        },
        [&](size_t begin, size_t end) {
          for (size_t i = begin; i < end; ++i) plain.file.put(mix[i].record.data(), mix[i].record.size());
        },
        [&](size_t i) { return mix[i].message->clone(); }, [&] { plain.file.flush(); });
  });
  if (!bytes) return;
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(passes * mix.size());
  state.counters["output_GiB"] = static_cast<double>(*bytes) / (1024.0 * 1024.0 * 1024.0);
  state.counters["peak_rss_MiB_before"] = rssBefore;
  state.counters["peak_rss_MiB"] = benchsupport::peakResidentMiB();
  tally.report(state, frames, kTarget, "frame");
}
// The smaller output first: a peak that grew with the file would show in the second row.
BENCHMARK(BM_Mdf33Logging)
    ->Arg(kOneMillionPasses)
    ->Arg(kTenMillionPasses)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- the signal writer

// A database of messages with ten signals each, of both byte orders, signed and unsigned, some
// scaled, written as a DBC file; and frames of its messages on two channels.
struct SignalSet {
  std::string dbcPath;
  CanDataBase database;  // the same file, read for the decoders of the limit
  std::vector<std::vector<DBSignal::Decoder>> decoders;  // per message of the file
  std::vector<std::unique_ptr<MessageBase>> frames;
  std::vector<uint32_t> messageOf;  // per frame
  std::vector<Bytes> payloads;      // per frame
};

std::string dbcOf(std::mt19937& random, std::vector<uint32_t>& ids, std::vector<size_t>& lengths) {
  std::string text = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\n";
  char line[200];
  for (uint32_t m = 0; m < kDatabaseMessages; ++m) {
    const bool extended = m % 7 == 6;
    const uint32_t id = extended ? 0x18FF0000u + m : 0x100u + 5 * m;
    const size_t length = m % 10 == 9 ? 32 : m % 10 == 8 ? 4 : 8;
    ids.push_back(extended ? id | 0x80000000u : id);
    lengths.push_back(length);
    std::snprintf(line, sizeof line, "BO_ %u M%u: %zu ECU\n", ids.back(), m, length);
    text += line;
    const uint32_t bits = static_cast<uint32_t>(length) * 8;
    for (size_t k = 0; k < kSignalsPerMessage; ++k) {
      const uint32_t size = 1 + random() % std::min<uint32_t>(bits, 20);
      const bool intel = random() % 3 != 0;
      // The first bit counted from the top bit of byte 0 for Motorola, from bit 0 for Intel.
      const uint32_t first = random() % (bits - size + 1);
      const uint32_t start = intel ? first : 8 * (first / 8) + 7 - first % 8;
      std::snprintf(line, sizeof line, " SG_ S%zu : %u|%u@%c%c (%s,%s) [0|0] \"u\" ECU\n", k, start, size,
                    intel ? '1' : '0', random() % 2 ? '-' : '+', random() % 2 ? "0.1" : "1",
                    random() % 4 == 0 ? "-40" : "0");
      text += line;
    }
    text += "\n";
  }
  return text;
}

void fill(SignalSet& s) {
  std::mt19937 random(20260403);
  std::vector<uint32_t> ids;
  std::vector<size_t> lengths;
  s.dbcPath = (benchsupport::scratchFolder("mdf33_bench") / "signals.dbc").string();
  std::ofstream(s.dbcPath) << dbcOf(random, ids, lengths);
  if (!s.database.loadFile(s.dbcPath)) return;
  for (const uint32_t id : ids) {
    std::vector<DBSignal::Decoder> decoders;
    if (const CanDBMessage* message = s.database.getCanMessage(id))
      for (const auto& signal : message->getSignals()) decoders.push_back(signal->prepareDecoder());
    s.decoders.push_back(std::move(decoders));
  }
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  while (s.frames.size() < kDistinct) {
    timeStamp += 20 + random() % 300;
    // Busy messages are sent more often than the rest.
    const uint32_t m = random() % 4 == 0 ? random() % kDatabaseMessages : random() % 12;
    const auto channel = static_cast<uint8_t>(random() % 2);
    const bool extended = (ids[m] & 0x80000000u) != 0;
    const size_t length = lengths[m];
    Bytes data(length);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    const int32_t format = length > 8 ? (extended ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD)
                                      : (extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD);
    s.frames.push_back(std::make_unique<CANExtTraceMessage>(timeStamp, channel, CAN_FRAME_RX, 0, format,
                                                            static_cast<uint8_t>(length), ids[m] & 0x1FFFFFFFu,
                                                            data.data()));
    s.messageOf.push_back(m);
    s.payloads.push_back(std::move(data));
  }
}

const SignalSet& signalSet() {
  static SignalSet set;
  static const bool made = [] {
    fill(set);
    return true;
  }();
  (void)made;
  return set;
}

void BM_Mdf33Signals(benchmark::State& state) {
  const SignalSet& set = signalSet();
  if (set.decoders.size() != kDatabaseMessages) {
    state.SkipWithError("database not read");
    return;
  }
  for (const auto& decoders : set.decoders)
    if (decoders.size() != kSignalsPerMessage) {
      state.SkipWithError("database message without its ten signals");
      return;
    }
  Messages mix;
  for (const auto& frame : set.frames) mix.push_back(frame->clone());
  const uint64_t span = writerbench::spanOf(*mix.front(), *mix.back());
  const std::string path = (benchsupport::scratchFolder("mdf33_bench") / "out.mdf").string();
  const size_t passes = kTenMillionPasses;
  Messages copies;
  double writerSeconds = 0;
  double closeSeconds = 0;
  double limitSeconds = 0;
  uint64_t allocations = 0;
  uint64_t bytes = 0;
  double sum = 0;
  size_t undecoded = 0;
  for (auto _ : state) {
    MDFCANSignalFile writer;
    for (int32_t channel : {0, 1})
      if (!writer.addDatabase(CH_CAN, channel, set.dbcPath)) {
        state.SkipWithError("database not taken");
        return;
      }
    if (!writer.open(path)) {
      state.SkipWithError("output not opened");
      return;
    }
    double took = 0;
    for (size_t pass = 0; pass < passes; ++pass) {
      writerbench::moveOn(mix, span);
      for (size_t begin = 0; begin < mix.size(); begin += kBatch) {
        const size_t end = std::min(begin + kBatch, mix.size());
        limitSeconds += Tally::timed([&] {
          for (size_t i = begin; i < end; ++i) {
            const Bytes& data = set.payloads[i];
            for (const DBSignal::Decoder& decoder : set.decoders[set.messageOf[i]]) {
              const std::optional<double> value = decoder.decode(data.data(), data.size());
              if (value) {
                sum += *value;
              } else {
                ++undecoded;
              }
            }
          }
        });
        copies.clear();
        for (size_t i = begin; i < end; ++i) copies.push_back(mix[i]->clone());
        const uint64_t before = benchsupport::allocations();
        took += Tally::timed([&] {
          for (const auto& message : copies) writer.write(*message);
        });
        allocations += benchsupport::allocations() - before;
      }
    }
    bytes += writer.getFileSize();
    bool closed = false;
    const double closing = Tally::timed([&] { closed = writer.close(); });
    closeSeconds += closing;
    took += closing;
    if (!closed) {
      state.SkipWithError("output not finished");
      return;
    }
    std::filesystem::remove(path);
    writerSeconds += took;
    state.SetIterationTime(took);
  }
  benchmark::DoNotOptimize(sum);
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(passes * mix.size());
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["allocs_per_frame"] = frames > 0 ? static_cast<double>(allocations) / frames : 0;
  state.counters["undecoded_per_frame"] = frames > 0 ? static_cast<double>(undecoded) / frames : 0;
  state.counters["output_GiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
  state.counters["close_share"] = writerSeconds > 0 ? closeSeconds / writerSeconds : 0;
  state.counters["peak_rss_MiB"] = benchsupport::peakResidentMiB();
  benchsupport::reportLimit(state, limitSeconds > 0 ? frames / limitSeconds : 0,
                            writerSeconds > 0 ? frames / writerSeconds : 0, kTarget);
}
BENCHMARK(BM_Mdf33Signals)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace mdf33bench

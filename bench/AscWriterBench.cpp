// The ASC trace writer over ten million CAN and CAN FD frames, beside the limit measured in the
// same run on the same frames: {fmt} formatting the same lines into memory (fmt::format_to of
// each line's fields into one reused buffer, no file). The writer renders the same lines and
// adds what a file needs: its header, the CR LF line ends, the buffer and the writes to the
// file. Target: at most 1.5 times the formatting's time.
//
// The mix is a vehicle's CAN traffic on four channels: mostly received classic frames of up to
// 8 bytes, a fifth with extended identifiers, some transmitted frames and transmit requests, a
// quarter CAN FD frames of 12 to 64 bytes (bit-rate switch, now and then the error state
// indicator), a few error frames; a few hundred microseconds apart. 65,536 distinct frames are
// written in 153 passes (ten million frames), their time stamps moved on before every pass
// (outside the timed parts), so that every line is a new one. Limit and writer alternate pass
// by pass; the ratio is the median of the passes'. Before timing, the limit's lines are checked
// against the writer's for the whole mix: both sides do the same work.
//
// Memory: the file grows past a gigabyte while the writer's memory must not grow with it. The
// benchmark reports the resident set after the first pass and the peak after the last, beside
// the bytes of the file.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "WriterBenchSupport.h"
#include "conversion/base/TraceFileBase.h"
#include "formats/asc/CANoeFile.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/MessageBase.h"

namespace ascwriterbench {

constexpr size_t kDistinct = 65536;
constexpr size_t kFrames = 10'000'000;
constexpr size_t kPasses = (kFrames + kDistinct - 1) / kDistinct;
constexpr double kTarget = 1.5;
constexpr uint64_t kStart = 1717171717ULL * 1000000ULL;
// The span begin the lines count from: a little before the first frame.
constexpr uint64_t kSpanBegin = kStart - 5 * 1000000ULL;
// The limit's buffer is emptied when it holds this much: it writes nowhere.
constexpr size_t kLimitBuffer = 64 * 1024;

using writerbench::Messages;
using writerbench::Tally;

Messages canMix() {
  std::mt19937 random(20260703);
  Messages mix;
  mix.reserve(kDistinct);
  uint64_t t = kStart;
  uint8_t data[64];
  static constexpr uint8_t kFdLengths[] = {12, 16, 20, 24, 32, 48, 64};
  while (mix.size() < kDistinct) {
    t += 50 + random() % 400;
    const uint32_t pick = random() % 1000;
    const auto channel = static_cast<uint8_t>(random() % 4);
    if (pick < 4) {
      // An error frame as the logger records it: no identifier, no data.
      mix.push_back(std::make_unique<CANExtTraceMessage>(t, channel, CAN_FRAME_ERROR, CAN_ERR_STUFF,
                                                         CAN_FORMAT_STANDARD, 0, 0, nullptr));
      continue;
    }
    const int32_t type = pick < 8 ? CAN_FRAME_TXRQ : pick < 120 ? CAN_FRAME_TX : CAN_FRAME_RX;
    const bool fd = pick >= 750;
    const bool extended = random() % 5 == 0;
    const uint8_t length = fd ? kFdLengths[random() % 7] : random() % 4 == 0 ? static_cast<uint8_t>(random() % 9) : 8;
    for (uint8_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(random());
    uint8_t state = 0;
    if (fd) state = static_cast<uint8_t>(CAN_STATE_BRS | (random() % 50 == 0 ? CAN_STATE_ESI : 0));
    const int32_t format = fd ? (extended ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD)
                              : (extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD);
    mix.push_back(std::make_unique<CANExtTraceMessage>(t, channel, type, state, format, length,
                                                       extended ? random() & 0x1FFFFFFF : random() & 0x7FF, data));
  }
  return mix;
}

const char* direction(int32_t type) { return type == CAN_FRAME_TX ? "Tx" : type == CAN_FRAME_TXRQ ? "TxRq" : "Rx"; }

// The limit: the frame's line as {fmt} formats it from the fields, written from the line layout
// of the format; appended with its line end.
void formatLine(fmt::memory_buffer& out, const CANTraceMessageBase& frame) {
  auto to = std::back_inserter(out);
  const double time = static_cast<double>(static_cast<int64_t>(frame.getTimeStamp() - kSpanBegin)) / 1e6;
  const int channel = frame.getChannel() + 1;
  const uint32_t id = frame.getId();
  const uint8_t length = frame.getDlc();
  const uint8_t* data = frame.getData();
  const int32_t type = frame.getCanMessageType();
  const int32_t format = frame.getFrameFormat();
  if (format == CAN_FORMAT_FD_STD || format == CAN_FORMAT_FD_EXT) {
    const unsigned brs = frame.isBitRateSwitch() ? 1 : 0;
    const unsigned esi = frame.isErrorStateIndicator() ? 1 : 0;
    const unsigned dlc = length <= 8 ? length : length <= 24 ? (length + 27) / 4 : (length + 191) / 16;
    if (format == CAN_FORMAT_FD_EXT)
      fmt::format_to(to, "{:11.6f} CANFD {:3d} {:<4} {:>14X}x   {:X} {:X} {:X} {:3d}", time, channel, direction(type),
                     id, brs, esi, dlc, length);
    else
      fmt::format_to(to, "{:11.6f} CANFD {:3d} {:<4} {:>15X}   {:X} {:X} {:X} {:3d}", time, channel, direction(type), id,
                     brs, esi, dlc, length);
    for (uint8_t i = 0; i < length; ++i) fmt::format_to(to, " {:02X}", data[i]);
    unsigned flags = 0x1000 | (type == CAN_FRAME_TX ? 0x40 : 0) | (type == CAN_FRAME_TXRQ ? 0x80 : 0) |
                     (format == CAN_FORMAT_FD_EXT ? 0x200 : 0) | (brs ? 0x2000 : 0) | (esi ? 0x4000 : 0);
    fmt::format_to(to, " 0 0 {:X} 0 0 0 0 0\n", flags);
    return;
  }
  if (type == CAN_FRAME_ERROR || frame.getErrorCode() != 0) {
    fmt::format_to(to, "{:11.6f} {:3d} ErrorFrame\n", time, channel);
    return;
  }
  if (format == CAN_FORMAT_EXTENDED)
    fmt::format_to(to, "{:11.6f} {:3d} {:>14X}x {:<4} d {:X}", time, channel, id, direction(type), length);
  else
    fmt::format_to(to, "{:11.6f} {:3d} {:>15X} {:<4} d {:X}", time, channel, id, direction(type), length);
  for (uint8_t i = 0; i < length; ++i) fmt::format_to(to, " {:02X}", data[i]);
  if (format == CAN_FORMAT_EXTENDED)
    fmt::format_to(to, " Length = 0 Bitcount = 0 ID = {}x \n", id);
  else
    fmt::format_to(to, " Length = 0 Bitcount = 0 ID = {}  \n", id);
}

struct FormatLimit {
  fmt::memory_buffer out;
  size_t characters = 0;
  void pass(const Messages& mix) {
    for (const auto& message : mix) {
      formatLine(out, static_cast<const CANTraceMessageBase&>(*message));
      if (out.size() >= kLimitBuffer) {
        characters += out.size();
        out.clear();
      }
    }
  }
};

// The frame in the mix whose writer line differs from the limit's, or -1.
long firstDifference(const Messages& mix) {
  CANoeFile writer;
  writer.setTimeSpan(kSpanBegin, kSpanBegin);
  fmt::memory_buffer line;
  for (size_t i = 0; i < mix.size(); ++i) {
    line.clear();
    formatLine(line, static_cast<const CANTraceMessageBase&>(*mix[i]));
    if (writer.formatLine(*mix[i]) + "\n" != fmt::to_string(line)) return static_cast<long>(i);
  }
  return -1;
}

void BM_TextWriter(benchmark::State& state) {
  Messages mix = canMix();
  const long differs = firstDifference(mix);
  if (differs >= 0) {
    state.SkipWithError(("the limit's line differs from the writer's at frame " + std::to_string(differs)).c_str());
    return;
  }
  const uint64_t span = writerbench::spanOf(*mix.front(), *mix.back());
  const auto folder = benchsupport::scratchFolder("asc_writer_bench");
  const std::string path = (folder / "out.asc").string();
  writerbench::NoFile noFile;
  FormatLimit limit;
  Tally tally;
  double firstPassMiB = 0;
  size_t pass = 0;
  const auto bytes = writerbench::runIterations(
      state,
      [] {
        auto writer = std::make_unique<CANoeFile>();
        writer->setTimeSpan(kSpanBegin, kSpanBegin);
        return writer;
      },
      path, noFile, kPasses, [&](TraceFileBase& writer) {
        writerbench::moveOn(mix, span);
        const double took = writerbench::alternate(tally, mix, writer, [&] { limit.pass(mix); });
        if (pass++ == 0) firstPassMiB = benchsupport::residentMiB();
        return took;
      });
  if (!bytes) return;
  benchmark::DoNotOptimize(limit.characters);
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.SetBytesProcessed(static_cast<int64_t>(*bytes));
  state.counters["file_MiB"] = static_cast<double>(*bytes) / (1 << 20) / static_cast<double>(state.iterations());
  state.counters["rss_after_first_pass_MiB"] = firstPassMiB;
  state.counters["peak_rss_MiB"] = benchsupport::peakResidentMiB();
  tally.report(state, frames, kTarget, "frame");
}

BENCHMARK(BM_TextWriter)->Name("BM_TextWriter/CANOE")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace ascwriterbench

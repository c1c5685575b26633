// The ASC trace writer over ten million CAN and CAN FD frames, beside the limit measured in the
// same run on the same frames: a plain write of the writer's own output bytes (the file of one
// pass read back, copied line by line into a buffer of the writer's size and written to a file
// with write(2) when full). Target: at most 3 times the plain write's time. Beside it, python-can's
// ASC writer on the same 65,536 frames (/usr/bin/python3, asc_python_can.py beside this file,
// timed in the set-up): ours must be at least 20 times its rate.
//
// The mix is a vehicle's CAN traffic on four channels: mostly received classic frames of up to
// 8 bytes, a fifth with extended identifiers, some transmitted frames and transmit requests, a
// quarter CAN FD frames of 12 to 64 bytes (bit-rate switch, now and then the error state
// indicator), a few error frames; a few hundred microseconds apart. 65,536 distinct frames are
// written in 153 passes (ten million frames), their time stamps moved on before every pass
// (outside the timed parts), so that every line is a new one. Limit and writer alternate batch by
// batch of 256 frames, each from what a conversion holds in cache when it writes: the limit's
// bytes read once before its turn, fresh copies of the frames made before the writer's. The
// ratio is the median of the passes'. Heap allocations are counted per frame.
//
// Memory: the file grows past a gigabyte while the writer's memory must not grow with it. The
// benchmark reports the resident set after the first pass and the peak after the last, beside
// the bytes of the file.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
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
constexpr size_t kBatch = 256;
constexpr double kTarget = 3.0;
// Our rate over python-can's at least.
constexpr double kPythonCanTarget = 20.0;
constexpr uint64_t kStart = 1717171717ULL * 1000000ULL;
// The span begin the lines count from: a little before the first frame.
constexpr uint64_t kSpanBegin = kStart - 5 * 1000000ULL;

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

// The frames in the layout asc_python_can.py reads; their time stamps in seconds after the span
// begin, as the writer's lines give them.
void writeFrames(const Messages& mix, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& message : mix) {
    const auto& frame = static_cast<const CANTraceMessageBase&>(*message);
    const double time = static_cast<double>(static_cast<int64_t>(frame.getTimeStamp() - kSpanBegin)) / 1e6;
    const int32_t type = frame.getCanMessageType();
    const uint8_t flags = static_cast<uint8_t>((frame.isExtendedId() ? 1 : 0) | (frame.isFdFrame() ? 2 : 0) |
                                               (frame.isBitRateSwitch() ? 4 : 0) | (frame.isErrorStateIndicator() ? 8 : 0) |
                                               (type == CAN_FRAME_ERROR ? 16 : 0) | (type != CAN_FRAME_RX ? 32 : 0));
    const uint32_t id = frame.getId();
    const uint8_t length = type == CAN_FRAME_ERROR ? 0 : frame.getDlc();
    char head[15];
    std::memcpy(head, &time, 8);
    head[8] = static_cast<char>(frame.getChannel());
    head[9] = static_cast<char>(flags);
    std::memcpy(head + 10, &id, 4);
    head[14] = static_cast<char>(length);
    out.write(head, sizeof head);
    out.write(reinterpret_cast<const char*>(frame.getData()), length);
  }
}

// python-can's frames per second writing the mix, or 0 when it could not be run.
double pythonCanRate(const Messages& mix, const std::filesystem::path& folder) {
  const std::string frames = (folder / "frames.bin").string();
  const std::string output = (folder / "python_can.asc").string();
  const std::string result = (folder / "python_can.txt").string();
  writeFrames(mix, frames);
  std::string python = "/usr/bin/python3";
  std::string script = KRNX_BENCH_DIR "/asc_python_can.py";
  std::vector<char*> argv = {python.data(), script.data(), const_cast<char*>(frames.c_str()),
                             const_cast<char*>(output.c_str()), const_cast<char*>(result.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, python.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  double rate = 0;
  std::ifstream in(result);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(in >> rate)) rate = 0;
  std::filesystem::remove(frames);
  std::filesystem::remove(output);
  std::filesystem::remove(result);
  return rate;
}

std::unique_ptr<TraceFileBase> newWriter() {
  auto writer = std::make_unique<CANoeFile>();
  writer->setTimeSpan(kSpanBegin, kSpanBegin);
  return writer;
}

void BM_TextWriter(benchmark::State& state) {
  Messages mix = canMix();
  const auto folder = benchsupport::scratchFolder("asc_writer_bench");
  const double pythonCan = pythonCanRate(mix, folder);
  Tally tally;
  double firstPassMiB = 0;
  size_t pass = 0;
  const auto bytes = writerbench::runBesideOwnBytes(state, newWriter, mix, folder, "out.asc", kPasses, kBatch, tally,
                                                    64 * 1024, [&] {
                                                      if (pass++ == 0) firstPassMiB = benchsupport::residentMiB();
                                                    });
  if (!bytes) return;
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.SetBytesProcessed(static_cast<int64_t>(*bytes));
  state.counters["file_MiB"] = static_cast<double>(*bytes) / (1 << 20) / static_cast<double>(state.iterations());
  state.counters["rss_after_first_pass_MiB"] = firstPassMiB;
  state.counters["peak_rss_MiB"] = benchsupport::peakResidentMiB();
  tally.report(state, frames, kTarget, "frame");
  const double rate = tally.seconds > 0 ? frames / tally.seconds : 0;
  state.counters["python_can_per_s"] = pythonCan;
  state.counters["times_python_can"] = pythonCan > 0 ? rate / pythonCan : 0;
  state.counters["times_python_can_target"] = kPythonCanTarget;
}

BENCHMARK(BM_TextWriter)->Name("BM_TextWriter/CANOE")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace ascwriterbench

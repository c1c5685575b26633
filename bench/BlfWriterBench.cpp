// The BLF writer over 10 M CAN and CAN FD frames, its containers compressed on 4 threads,
// beside its limit measured in the same run on the same frames: the same object stream in
// containers of the same size, compressed by libdeflate at the same level (6) on the same 4
// threads, written to a file and synced (BlfBenchSupport.h). Writer and limit take turns run by
// run, each run all 10 M frames from open to the synced file; the ratio is the median of the
// runs'. Target: at most 1.3 times the limit's time.
//
// Beside it, python-can's BLF writer (what users would pick instead) times the same frames
// under /usr/bin/python3 (pythoncan_blf_writer.py): target at least 10 times its rate.
//
// A second benchmark writes frames until the file holds 1 GiB and reports the peak resident set
// before and after: the writer's memory must not grow with its output.

#include "BenchSupport.h"
#include "BlfBenchSupport.h"
#include "WriterBenchSupport.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/blf/BLFFile.h"
#include "messages/can/CANExtTraceMessage.h"
#include "platform/blf/BlfObjects.h"

namespace blfwriterbench {

using writerbench::Messages;

constexpr size_t kMixSize = 100000;
constexpr size_t kPasses = 100;  // 10 M frames per run
constexpr double kTarget = 1.3;
constexpr int kLevel = 6;
constexpr size_t kContainerBytes = 128 * 1024;
constexpr uint64_t kBegin = 1700000000ULL * 1000000ULL;

// CAN traffic of a vehicle on four channels: mostly received classic frames of 8 bytes or
// fewer, some transmitted, a fifth CAN FD frames of 12 to 64 bytes with bit-rate switch; ids
// and data from a seeded generator, a frame every 50 to 300 µs.
Messages canMix() {
  std::mt19937 random(20241218);
  static const uint8_t kFdSizes[] = {12, 16, 20, 24, 32, 48, 64};
  Messages mix;
  uint64_t t = kBegin;
  uint8_t data[64];
  for (size_t i = 0; i < kMixSize; ++i) {
    t += 50 + random() % 250;
    const auto channel = static_cast<uint8_t>(random() % 4);
    const bool fd = random() % 5 == 0;
    const bool extended = random() % 4 == 0;
    const auto length = static_cast<uint8_t>(fd ? kFdSizes[random() % 7] : random() % 4 == 0 ? random() % 9 : 8);
    for (uint8_t k = 0; k < length; ++k) data[k] = static_cast<uint8_t>(random() % 4 == 0 ? random() : k);
    const int32_t type = random() % 8 == 0 ? CAN_FRAME_TX : CAN_FRAME_RX;
    const int32_t format = fd ? (extended ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD)
                              : (extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD);
    mix.push_back(std::make_unique<CANExtTraceMessage>(t, channel, type, fd ? CAN_STATE_BRS : 0, format, length,
                                                       static_cast<uint32_t>(random()), data));
  }
  return mix;
}

// The objects of the mix as they lie in the containers, built once outside the timed parts.
std::vector<uint8_t> objectStream(const Messages& mix) {
  std::vector<uint8_t> stream;
  for (const auto& message : mix) {
    const auto& frame = static_cast<const CANExtTraceMessage&>(*message);
    const uint64_t units = (frame.getTimeStamp() - kBegin) / 10;
    const bool fd = frame.getFrameFormat() >= CAN_FORMAT_FD_STD;
    if (fd) {
      blf::CanFdMessage64 o{};
      blf::initObject(o, blf::kCanFdMessage64);
      o.header.timeStamp = units;
      o.channel = static_cast<uint8_t>(frame.getChannel() + 1);
      o.dlc = frame.getDlcCode();
      o.validDataBytes = frame.getDlc();
      o.id = frame.getId();
      o.flags = blf::kCanFd64Edl | blf::kCanFd64Brs;
      std::memcpy(o.data, frame.getData(), frame.getDlc());
      const auto* bytes = reinterpret_cast<const uint8_t*>(&o);
      stream.insert(stream.end(), bytes, bytes + sizeof o);
    } else {
      blf::CanMessage o{};
      blf::initObject(o, blf::kCanMessage);
      o.header.timeStamp = units;
      o.channel = static_cast<uint16_t>(frame.getChannel() + 1);
      o.dlc = frame.getDlc();
      o.id = frame.getId();
      std::memcpy(o.data, frame.getData(), frame.getDlc());
      const auto* bytes = reinterpret_cast<const uint8_t*>(&o);
      stream.insert(stream.end(), bytes, bytes + sizeof o);
    }
  }
  return stream;
}

// A resident-set figure of the process in kB: "VmRSS:" now, "VmHWM:" its peak so far.
double rssKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
  return 0;
}

// The frames as pythoncan_blf_writer.py reads them.
void writePythonFrames(const Messages& mix, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  for (const auto& message : mix) {
    const auto& frame = static_cast<const CANExtTraceMessage&>(*message);
    uint8_t record[79] = {};
    const double seconds = static_cast<double>(frame.getTimeStamp()) / 1e6;
    const uint32_t id = frame.getId();
    const int32_t format = frame.getFrameFormat();
    std::memcpy(record, &seconds, 8);
    std::memcpy(record + 8, &id, 4);
    record[12] = static_cast<uint8_t>((format == CAN_FORMAT_EXTENDED || format == CAN_FORMAT_FD_EXT ? 1 : 0) |
                                      (format >= CAN_FORMAT_FD_STD ? 2 : 0) |
                                      ((frame.getState() & CAN_STATE_BRS) != 0 ? 4 : 0) |
                                      (frame.getCanMessageType() == CAN_FRAME_TX ? 8 : 0));
    record[13] = frame.getChannel();
    record[14] = frame.getDlc();
    std::memcpy(record + 15, frame.getData(), frame.getDlc());
    std::fwrite(record, sizeof record, 1, out);
  }
  std::fclose(out);
}

// python-can's rate on the mix, written `passes` times; 0 when it could not run.
double pythonCanRate(const Messages& mix, const std::filesystem::path& folder, int passes) {
  const std::string frames = (folder / "frames.bin").string();
  const std::string out = (folder / "python-can.blf").string();
  writePythonFrames(mix, frames);
  const std::string command = std::string("/usr/bin/python3 '") + KRNX_PYTHONCAN_BLF_SCRIPT + "' '" + frames + "' '" +
                              out + "' " + std::to_string(passes);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  char line[256] = {};
  double count = 0, seconds = 0;
  while (std::fgets(line, sizeof line, pipe) != nullptr) std::sscanf(line, "python-can %lf %lf", &count, &seconds);
  const int status = ::pclose(pipe);
  std::filesystem::remove(frames);
  std::filesystem::remove(out);
  return status == 0 && seconds > 0 ? count / seconds : 0;
}

constexpr size_t kRounds = 3;
constexpr double kPythonCanTarget = 10;

void BM_BinaryWriter(benchmark::State& state, const char*) {
  Messages mix = canMix();
  const uint64_t span = writerbench::spanOf(*mix.front(), *mix.back());
  const std::vector<uint8_t> stream = objectStream(mix);
  const auto folder = benchsupport::scratchFolder("blf_writer_bench");
  const std::string path = (folder / "out.blf").string();
  const std::string limitPath = (folder / "limit.bin").string();
  const double frames = static_cast<double>(kPasses * mix.size());
  std::vector<double> writerSeconds, limitSeconds, ratios;
  uint64_t bytes = 0, limitBytes = 0, allocations = 0;
  for (auto _ : state) {
    for (size_t round = 0; round < kRounds; ++round) {
      const auto limitStart = benchsupport::Clock::now();
      blfbench::ParallelContainerLimit limit(blfbench::kThreads, kLevel);
      bool limitOk = limit.open(limitPath);
      for (size_t pass = 0; pass < kPasses; ++pass) limit.add(stream.data(), stream.size());
      limitOk = limit.finish() && limitOk;
      limitSeconds.push_back(benchsupport::secondsSince(limitStart));
      limitBytes = limit.compressedBytes();
      std::filesystem::remove(limitPath);

      BLFFile writer;
      writer.setTimeZone("UTC0");
      writer.setTimeSpan(kBegin, kBegin);
      const uint64_t allocationsBefore = benchsupport::allocations();
      auto start = benchsupport::Clock::now();
      const bool opened = writer.open(path);
      double took = 0;
      for (size_t pass = 0; pass < kPasses; ++pass) {
        for (const auto& message : mix) writer.write(*message);
        took += benchsupport::secondsSince(start);
        writerbench::moveOn(mix, span);
        start = benchsupport::Clock::now();
      }
      bytes = writer.getFileSize();
      const bool closed = writer.close();
      took += benchsupport::secondsSince(start);
      allocations += benchsupport::allocations() - allocationsBefore;
      std::filesystem::remove(path);
      if (!opened || !closed || !limitOk) {
        state.SkipWithError(("output not finished: " + writer.getLibraryError()).c_str());
        return;
      }
      writerSeconds.push_back(took);
      ratios.push_back(took / limitSeconds.back());
    }
    state.SetIterationTime(benchsupport::medianOf(writerSeconds));
  }
  const double rate = frames / benchsupport::medianOf(writerSeconds);
  const double pythonRate = pythonCanRate(mix, folder, 3);
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["threads"] = blfbench::kThreads;
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / frames;
  state.counters["limit_bytes_per_frame"] = static_cast<double>(limitBytes) / frames;
  state.counters["stream_bytes_per_frame"] = static_cast<double>(stream.size()) / static_cast<double>(mix.size());
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / (frames * kRounds);
  benchsupport::reportLimit(state, frames / benchsupport::medianOf(limitSeconds), rate, kTarget);
  state.counters["ratio"] = benchsupport::medianOf(ratios);
  state.counters["python_can_frames_per_s"] = pythonRate;
  state.counters["times_python_can"] = pythonRate > 0 ? rate / pythonRate : 0;
  state.counters["times_python_can_target"] = kPythonCanTarget;
}

// Frames until the file holds 1 GiB; the resident set before the writer opened and while it
// held 1 GiB, and the peak before and after. Runs first, so that the peak before is not the
// rate benchmark's.
void BM_BlfWriterMemory(benchmark::State& state) {
  Messages mix = canMix();
  const uint64_t span = writerbench::spanOf(*mix.front(), *mix.back());
  const std::string path = (benchsupport::scratchFolder("blf_writer_bench") / "big.blf").string();
  constexpr uint64_t kOutput = 1ULL << 30;
  for (auto _ : state) {
    const double before = rssKb("VmHWM:");
    const double residentBefore = rssKb("VmRSS:");
    BLFFile writer;
    writer.setTimeSpan(kBegin, kBegin);
    if (!writer.open(path)) {
      state.SkipWithError("output not opened");
      return;
    }
    uint64_t size = 0;
    uint64_t frames = 0;
    while (size < kOutput) {
      for (const auto& message : mix) {
        writer.write(*message);
        size = writer.getFileSize();
      }
      frames += mix.size();
      writerbench::moveOn(mix, span);
    }
    const double resident = rssKb("VmRSS:");
    const bool closed = writer.close();
    const uint64_t written = std::filesystem::file_size(path);
    std::filesystem::remove(path);
    if (!closed) {
      state.SkipWithError(("output not finished: " + writer.getLibraryError()).c_str());
      return;
    }
    const double after = rssKb("VmHWM:");
    state.counters["output_MiB"] = static_cast<double>(written) / (1 << 20);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["peak_rss_before_kB"] = before;
    state.counters["peak_rss_after_kB"] = after;
    state.counters["rss_before_kB"] = residentBefore;
    state.counters["rss_at_1GiB_kB"] = resident;
    state.counters["rss_growth_kB"] = resident - residentBefore;
  }
}

BENCHMARK(BM_BlfWriterMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinaryWriter, BLF, "BLF")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace blfwriterbench

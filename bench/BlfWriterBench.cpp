// The BLF writer over 10 M CAN and CAN FD frames, beside its limit measured in the same run on
// the same frames: zlib compressing the same object stream at the same level (6), in containers
// of the same size, and writing the result to a file. Target: at most 1.3 times the limit's time.
//
// A second benchmark writes frames until the file holds 1 GiB and reports the peak resident set
// before and after: the writer's memory must not grow with its output.

#include "BenchSupport.h"
#include "WriterBenchSupport.h"

#include <zlib.h>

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
using writerbench::Tally;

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

// The limit: the object stream cut into containers, each compressed by zlib at the writer's
// level and written to a file; the stream carries over from pass to pass like the writer's.
struct ZlibLimit {
  writerbench::PlainFile file;
  std::vector<uint8_t> container;
  std::vector<uint8_t> compressed;
  z_stream z{};

  explicit ZlibLimit(const std::string& path) : compressed(compressBound(kContainerBytes)) {
    file.open(path);
    deflateInit(&z, kLevel);
  }
  ~ZlibLimit() { deflateEnd(&z); }
  ZlibLimit(const ZlibLimit&) = delete;
  ZlibLimit& operator=(const ZlibLimit&) = delete;

  void compressContainer() {
    deflateReset(&z);
    z.next_in = container.data();
    z.avail_in = static_cast<uInt>(container.size());
    z.next_out = compressed.data();
    z.avail_out = static_cast<uInt>(compressed.size());
    deflate(&z, Z_FINISH);
    file.put(compressed.data(), compressed.size() - z.avail_out);
    container.clear();
  }
  void pass(const std::vector<uint8_t>& stream) {
    size_t at = 0;
    while (at < stream.size()) {
      const size_t take = std::min(stream.size() - at, kContainerBytes - container.size());
      container.insert(container.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                       stream.begin() + static_cast<std::ptrdiff_t>(at + take));
      at += take;
      if (container.size() == kContainerBytes) compressContainer();
    }
  }
};

// A resident-set figure of the process in kB: "VmRSS:" now, "VmHWM:" its peak so far.
double rssKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
  return 0;
}

void BM_BinaryWriter(benchmark::State& state, const char*) {
  Messages mix = canMix();
  const uint64_t span = writerbench::spanOf(*mix.front(), *mix.back());
  const std::vector<uint8_t> stream = objectStream(mix);
  const auto folder = benchsupport::scratchFolder("blf_writer_bench");
  const std::string path = (folder / "out.blf").string();
  Tally tally;
  std::optional<uint64_t> bytes;
  {
    ZlibLimit limit((folder / "limit.bin").string());
    writerbench::NoFile noFile;
    const auto makeWriter = [] {
      auto writer = std::make_unique<BLFFile>();
      writer->setTimeZone("UTC0");
      writer->setTimeSpan(kBegin, kBegin);
      return std::unique_ptr<TraceFileBase>(std::move(writer));
    };
    bytes = writerbench::runIterations(state, makeWriter, path, noFile, kPasses, [&](TraceFileBase& writer) {
      writerbench::moveOn(mix, span);
      return writerbench::alternate(tally, mix, writer, [&] { limit.pass(stream); });
    });
  }
  std::filesystem::remove(folder / "limit.bin");
  if (!bytes) return;
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.counters["bytes_per_frame"] = frames > 0 ? static_cast<double>(*bytes) / frames : 0;
  state.counters["stream_bytes_per_frame"] = static_cast<double>(stream.size()) / static_cast<double>(mix.size());
  tally.report(state, frames, kTarget, "frame");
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

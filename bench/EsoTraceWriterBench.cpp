// The Eso trace writer over one million EsoTrace records of a realistic mix, beside limits
// measured in the same run on the same bytes.
//
// BM_RawWriter/ESO_TRACE: the records written into a data file (each one's bytes, its event
// kept for the side file) beside a plain write of the same payload bytes: copied into a buffer
// of the writer's own size, 64 KiB, that goes to the file with write(2) when full, so that the
// system gets pieces of the same size from both. Target: at most 2 times the plain write's
// time. Opening and closing the file (its sync to disk) stay outside the timed parts, as for
// the other output writers.
//
// BM_EsoTraceFinish: what the end of a stream adds: the file handed over and moved into its
// stream folder, the MD5 digest of the stream's data (read back from the file) and the side
// file with one event line per record, beside the MD5 digest of the same bytes in memory,
// which no way of finishing a stream can avoid.
//
// The million records are 16 passes over 65,536 distinct ones, whose time stamps move on before
// every pass (outside the timed parts). BM_RawWriter goes through each pass in batches of 256
// records; on each batch the limit and then the writer take their turn, each from what a
// conversion has in cache when it writes (the bytes just read, the messages just decoded;
// outside the timed parts), so that both see the same machine. The ratio is the median of the
// passes'. Heap allocations are counted per record written.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/Md5Digest.h"
#include "common/TimeStampTexts.h"
#include "device/base/Channel.h"
#include "formats/text/EsoTraceFile.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageBase.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"

namespace esotracewriterbench {

constexpr size_t kDistinct = 65536;
constexpr size_t kPasses = 16;  // 16 * 65,536: one million records and a little more
constexpr double kTarget = 2.0;
constexpr size_t kPlainBuffer = 64 * 1024;  // the writer's buffer size
constexpr size_t kBatch = 256;

using Messages = std::vector<std::unique_ptr<MessageBase>>;
using Clock = std::chrono::steady_clock;

// A debug stream of a head unit: mostly Ethernet chunks of a few dozen to a few hundred bytes,
// now and then a full frame, some short serial chunks, rarely a marker; the source connects
// at the start. Time stamps a few hundred microseconds apart.
Messages recordMix() {
  std::mt19937 random(20260611);
  Messages mix;
  mix.reserve(kDistinct);
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  mix.push_back(std::make_unique<SystemMessage>(SYSMSG_INFO, "EsoTrace client 10.0.0.7:5000 connected", timeStamp));
  std::vector<uint8_t> bytes;
  uint16_t marker = 1;
  while (mix.size() < kDistinct) {
    timeStamp += 50 + random() % 400;
    const uint32_t pick = random() % 1000;
    if (pick == 0) {
      mix.push_back(std::make_unique<MarkerMessage>(marker++, timeStamp));
      continue;
    }
    size_t size = 16 + random() % 185;
    if (pick > 950) size = 800 + random() % 661;
    else if (pick > 700) size = 200 + random() % 600;
    bytes.resize(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    if (pick % 10 == 1) {
      bytes.resize(1 + size % 64);
      mix.push_back(std::make_unique<SerialDataTraceMessage>(timeStamp, 0, 4, 0, bytes.data(), bytes.data() + bytes.size()));
    } else {
      mix.push_back(std::make_unique<EthernetTraceMessage_RX>(timeStamp, 0, ETHPROTO_ESOTRACE, bytes.data(),
                                                              bytes.data() + bytes.size()));
    }
  }
  return mix;
}

// The payload bytes of each record, as the plain write and the digest see them (none for a
// marker or a logger text).
std::vector<std::pair<const uint8_t*, size_t>> payloadsOf(const Messages& mix) {
  std::vector<std::pair<const uint8_t*, size_t>> payloads;
  for (const auto& message : mix) {
    if (const auto* ethernet = dynamic_cast<const EthernetTraceMessage*>(message.get()))
      payloads.emplace_back(ethernet->getFrame().data(), ethernet->getFrame().size());
    else if (const auto* serial = dynamic_cast<const SerialDataTraceMessage*>(message.get()))
      payloads.emplace_back(reinterpret_cast<const uint8_t*>(serial->getData().data()), serial->getData().size());
    else
      payloads.emplace_back(nullptr, 0);
  }
  return payloads;
}

// What a conversion holds in cache when it writes: the bytes it has just read and the messages
// it has just decoded from them. Each side takes its turn on a batch from there: the batch's
// payload bytes are read once right before the limit's turn, fresh copies of its messages (made
// as a decoder makes them) right before the writer's. Without this the writer alone paid for
// fetching 65,536 scattered message objects from memory, while the limit streamed its bytes.
uint64_t readOnce(const std::vector<std::pair<const uint8_t*, size_t>>& payloads, size_t begin, size_t end) {
  uint64_t sum = 0;
  for (size_t i = begin; i < end; ++i)
    for (size_t k = 0; k < payloads[i].second; ++k) sum += payloads[i].first[k];
  return sum;
}

void freshCopies(const Messages& mix, size_t begin, size_t end, Messages& copies) {
  copies.clear();
  for (size_t i = begin; i < end; ++i) copies.push_back(mix[i]->clone());
}

void moveOn(Messages& mix, uint64_t by) {
  for (auto& message : mix) message->setTimeStamp(message->getTimeStamp() + by);
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The limit of the writing: the payloads through a plain buffer and write(2).
class PlainWriter {
 public:
  explicit PlainWriter(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), buffer_(kPlainBuffer) {}
  ~PlainWriter() {
    flush();
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void write(const uint8_t* data, size_t size) {
    if (used_ + size > buffer_.size()) flush();
    if (size > buffer_.size()) {
      writeAll(data, size);
      return;
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void flush() {
    writeAll(buffer_.data(), used_);
    used_ = 0;
  }

 private:
  void writeAll(const uint8_t* data, size_t size) {
    while (size > 0 && fd_ >= 0) {
      const ssize_t done = ::write(fd_, data, size);
      if (done <= 0) return;
      data += done;
      size -= static_cast<size_t>(done);
    }
  }
  int fd_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
};

struct Setup {
  std::filesystem::path folder;
  std::vector<uint32_t> markers;
  std::set<std::string> names;
};

std::unique_ptr<EsoTraceFile> newWriter(Setup& setup) {
  auto writer = std::make_unique<EsoTraceFile>();
  writer->setMarkerSource(&setup.markers);
  writer->setOutputNameSet(&setup.names);
  writer->addChannel(Channel(BUSID_ETHERNET, 0, 0, "EsoEth"));
  writer->init(setup.folder.string(), "Harvold Ostrelin GmbH", "Tavrelo 3", "SN0042", "2.4.1", "Bench", false, 1, false);
  writer->setSource("10.0.0.7", 5000);
  writer->setTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  return writer;
}

void BM_RawWriter(benchmark::State& state) {
  Messages mix = recordMix();
  const auto payloads = payloadsOf(mix);
  const uint64_t span = mix.back()->getTimeStamp() - mix.front()->getTimeStamp() + 1000;
  Setup setup{benchsupport::scratchFolder("eso_trace_writer_bench") / "raw", {}, {}};
  std::filesystem::create_directories(setup.folder);
  const std::string plainPath = (setup.folder / "plain.bin").string();
  const std::string path = (setup.folder / "out.esotrace").string();
  Messages copies;
  std::vector<double> ratios;
  double seconds = 0;
  double limitSeconds = 0;
  uint64_t allocations = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<EsoTraceFile> writer = newWriter(setup);
    PlainWriter plain(plainPath);
    if (!plain.ok() || !writer->open(path)) {
      state.SkipWithError("output not opened");
      return;
    }
    double took = 0;
    for (size_t pass = 0; pass < kPasses; ++pass) {
      moveOn(mix, span);
      double limitTook = 0;
      double passTook = 0;
      for (size_t begin = 0; begin < mix.size(); begin += kBatch) {
        const size_t end = std::min(begin + kBatch, mix.size());
        benchmark::DoNotOptimize(readOnce(payloads, begin, end));
        const auto start = Clock::now();
        for (size_t i = begin; i < end; ++i)
          if (payloads[i].second != 0) plain.write(payloads[i].first, payloads[i].second);
        limitTook += secondsSince(start);
        freshCopies(mix, begin, end, copies);
        const uint64_t before = benchsupport::allocations();
        const auto middle = Clock::now();
        for (const auto& message : copies) writer->write(*message);
        passTook += secondsSince(middle);
        allocations += benchsupport::allocations() - before;
      }
      limitSeconds += limitTook;
      took += passTook;
      if (limitTook > 0) ratios.push_back(passTook / limitTook);
    }
    copies.clear();
    bytes += writer->getFileSize();
    if (!writer->close()) {
      state.SkipWithError(("output not finished: " + writer->getLastError()).c_str());
      return;
    }
    writer.reset();  // no file handed over: nothing to finish
    std::filesystem::remove(path);
    std::filesystem::remove(plainPath);
    seconds += took;
    state.SetIterationTime(took);
  }
  const double records = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.SetItemsProcessed(static_cast<int64_t>(records));
  state.counters["bytes_per_record"] = records > 0 ? static_cast<double>(bytes) / records : 0;
  state.counters["allocs_per_record"] = records > 0 ? static_cast<double>(allocations) / records : 0;
  benchsupport::reportLimit(state, limitSeconds > 0 ? records / limitSeconds : 0, seconds > 0 ? records / seconds : 0,
                            kTarget);
  state.counters["ratio"] = medianOf(std::move(ratios));
}

void BM_EsoTraceFinish(benchmark::State& state) {
  Messages mix = recordMix();
  const auto payloads = payloadsOf(mix);
  const uint64_t span = mix.back()->getTimeStamp() - mix.front()->getTimeStamp() + 1000;
  const std::filesystem::path root = benchsupport::scratchFolder("eso_trace_writer_bench") / "finish";
  double seconds = 0;
  double limitSeconds = 0;
  std::vector<double> ratios;
  size_t round = 0;
  for (auto _ : state) {
    Setup setup{root / std::to_string(round++), {}, {}};
    std::filesystem::create_directories(setup.folder);
    std::unique_ptr<EsoTraceFile> writer = newWriter(setup);
    const std::string temporary = (setup.folder / "tmp.esotrace").string();
    if (!writer->open(temporary)) {
      state.SkipWithError("output not opened");
      return;
    }
    for (size_t pass = 0; pass < kPasses; ++pass) {
      moveOn(mix, span);
      for (const auto& message : mix) writer->write(*message);
    }
    if (!writer->close()) {
      state.SkipWithError("output not finished");
      return;
    }
    const std::string final = (setup.folder / (writer->getPrefix() + "_" +
                                               timestampToFileNameString(writer->getFirstTimeStamp(), false, "UTC0") +
                                               "_" + timestampToFileNameString(writer->getLastTimeStamp(), false, "UTC0") +
                                               EsoTraceFile::kDataExtension))
                                  .string();
    std::filesystem::rename(temporary, final);

    const auto start = Clock::now();
    Md5Digest digest;
    for (size_t pass = 0; pass < kPasses; ++pass)
      for (const auto& [data, size] : payloads)
        if (size != 0) digest.update(data, size);
    benchmark::DoNotOptimize(digest.finish());
    const double limitTook = secondsSince(start);

    const auto middle = Clock::now();
    writer->addFile("", final);
    writer->finishStreams();
    const double took = secondsSince(middle);
    writer.reset();
    std::filesystem::remove_all(setup.folder);
    limitSeconds += limitTook;
    seconds += took;
    if (limitTook > 0) ratios.push_back(took / limitTook);
    state.SetIterationTime(took);
  }
  const double records = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.SetItemsProcessed(static_cast<int64_t>(records));
  benchsupport::reportLimit(state, limitSeconds > 0 ? records / limitSeconds : 0, seconds > 0 ? records / seconds : 0);
  state.counters["ratio"] = medianOf(std::move(ratios));
}

BENCHMARK(BM_RawWriter)->Name("BM_RawWriter/ESO_TRACE")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EsoTraceFinish)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace esotracewriterbench

// The resident memory of writers whose output grows without a bound of its own: KML and KMZ
// (the map document lists every position twice, as a placemark and on the path), pcap and pcapng,
// and the MOST150 streaming-channel divider. Each writes a realistic mix, its time stamps moving
// on before every pass, until 2 GiB are out; the resident set is read once 256 MiB are out and
// again at 2 GiB. A writer that holds nothing per message keeps the two within 1 MiB (the target
// of rss_growth_MiB). Output counts the file's bytes, for KMZ the document inside the archive
// (whose 2 GiB zip to far less), for the divider the channel bytes of its stream files.
//
// No timed loop: the rate of each writer is in its own benchmark.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "BenchSupport.h"
#include "BenchRecords.h"
#include "WriterBenchSupport.h"
#include "device/base/Channel.h"
#include "formats/gps/KMLFile.h"
#include "formats/gps/KMZFile.h"
#include "formats/most150/MOST150StreamingChannelDividerFile.h"
#include "formats/pcap/PCAPNGFile.h"
#include "formats/pcap/TCPDumpFile.h"
#include "messages/core/BusTypeNames.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"

namespace writermemorybench {

constexpr uint64_t kFirstMeasure = 256ULL << 20;
constexpr uint64_t kOutput = 2ULL << 30;
constexpr double kGrowthTargetMiB = 1.0;

using benchrecords::Bytes;
using writerbench::Messages;

std::string withChecksum(const std::string& body) {
  unsigned sum = 0;
  for (const char c : body) sum ^= static_cast<unsigned char>(c);
  char digits[8];
  std::snprintf(digits, sizeof digits, "*%02X\r\n", sum);
  return "$" + body + digits;
}

// A drive's fixes, ten a second, the position wandering: every record a valid RMC sentence.
Messages gpsMix() {
  std::mt19937 random(20190305);
  Messages mix;
  uint64_t timeStamp = 1551773700ULL * 1000000ULL;
  double lat = 4807.038, lon = 1131.0;
  for (size_t i = 0; i < 65536; ++i) {
    timeStamp += 100000;
    lat += static_cast<double>(random() % 200) / 10000.0 - 0.01;
    lon += static_cast<double>(random() % 200) / 10000.0 - 0.01;
    const unsigned second = static_cast<unsigned>(timeStamp / 1000000 % 86400);
    char body[96];
    std::snprintf(body, sizeof body, "GPRMC,%02u%02u%02u.%02u,A,%09.4f,N,%010.4f,E,%.1f,84.4,050319,,,A",
                  second / 3600, second / 60 % 60, second % 60, static_cast<unsigned>(timeStamp / 10000 % 100), lat,
                  lon, static_cast<double>(random() % 500) / 10.0);
    mix.push_back(std::make_unique<GPSTraceMessage>(timeStamp, withChecksum(body)));
  }
  return mix;
}

// Frames of three spy channels: mostly short control frames, some full-size ones.
Messages ethernetMix() {
  std::mt19937 random(20260605);
  Messages mix;
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  for (size_t i = 0; i < 65536; ++i) {
    timeStamp += 50 + random() % 400;
    const Bytes frame = benchrecords::randomBytes(random, random() % 10 == 0 ? 1514 : 60 + random() % 200);
    mix.push_back(std::make_unique<EthernetTraceMessage_RX>(timeStamp, static_cast<uint8_t>(random() % 3),
                                                            ETHPROTO_SPYMODE, frame.data(), frame.data() + frame.size()));
  }
  return mix;
}

void be16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

constexpr uint16_t kOtherLabel = 5;
constexpr size_t kFramesPerRecord = 256;
constexpr size_t kHandledWidth = 4;

constexpr uint64_t kMostStart = 1614834367ULL * 1000000ULL;

// The handled channel's allocation, once before its stream.
std::unique_ptr<MessageBase> mostAllocation() {
  Bytes allocation{12};
  be16(allocation, 0x20);
  be16(allocation, kHandledWidth);
  be16(allocation, MOST150StreamingChannelDividerFile::kHandledLabel);
  allocation.insert(allocation.end(), 5, 0);
  return std::make_unique<MOST150TraceSyncAllocMessage>(kMostStart, 3, allocation.data(), allocation.size());
}

// MOST150 stream records, each 256 frames of the handled channel (label 187, 4 bytes) beside one
// of another label (2 bytes).
Messages mostMix() {
  std::mt19937 random(20210304);
  Messages mix;
  uint64_t timeStamp = kMostStart;
  for (size_t i = 0; i < 4096; ++i) {
    timeStamp += 5000;
    const Bytes frames = benchrecords::randomBytes(random, kFramesPerRecord * (kHandledWidth + 2));
    Bytes body{0, 0};
    be16(body, static_cast<uint16_t>(frames.size()));
    be16(body, 4);
    be16(body, static_cast<uint16_t>(kHandledWidth << 9 | MOST150StreamingChannelDividerFile::kHandledLabel));
    be16(body, static_cast<uint16_t>(2 << 9 | kOtherLabel));
    body.insert(body.end(), 2, 0);
    body.insert(body.end(), frames.begin(), frames.end());
    mix.push_back(std::make_unique<MOST150TraceSyncMessage>(timeStamp, 3, body.data(), body.size()));
  }
  return mix;
}

// KMZ with the document's bytes counted as they go into the archive.
class CountingKmz : public KMZFile {
 public:
  uint64_t documentBytes = 0;

 protected:
  void putText(std::string_view text) override {
    documentBytes += text.size();
    KMZFile::putText(text);
  }
};

struct Subject {
  std::unique_ptr<TraceFileBase> writer;
  // The output so far, as the benchmark counts it.
  std::function<uint64_t()> output;
  // Written once after open.
  std::unique_ptr<MessageBase> first;
};

// Writes the mix pass after pass until kOutput; the resident set at kFirstMeasure and at the end.
void writeToTwoGiB(benchmark::State& state, Messages mix, Subject subject, const std::string& name) {
  const std::string path = (benchsupport::scratchFolder("writer_memory_bench") / name / ("out." + name)).string();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const uint64_t span = writerbench::spanOf(*mix.front(), *mix.back());
  double residentFirst = 0;
  double residentLast = 0;
  uint64_t output = 0;
  double messages = 0;
  for (auto _ : state) {
    TraceFileBase& writer = *subject.writer;
    if (!writer.open(path)) {
      state.SkipWithError("output not opened");
      return;
    }
    if (subject.first) writer.write(*subject.first);
    while ((output = subject.output()) < kOutput) {
      for (const auto& message : mix) writer.write(*message);
      messages += static_cast<double>(mix.size());
      if (residentFirst == 0 && subject.output() >= kFirstMeasure) residentFirst = benchsupport::residentMiB();
      writerbench::moveOn(mix, span);
    }
    residentLast = benchsupport::residentMiB();
    const bool closed = writer.close();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    if (!closed) {
      state.SkipWithError(("output not finished: " + writer.getLastError()).c_str());
      return;
    }
  }
  state.counters["output_MiB"] = static_cast<double>(output) / (1 << 20);
  state.counters["messages"] = messages;
  state.counters["rss_256MiB_MiB"] = residentFirst;
  state.counters["rss_2GiB_MiB"] = residentLast;
  state.counters["rss_growth_MiB"] = residentLast - residentFirst;
  state.counters["rss_growth_target_MiB"] = kGrowthTargetMiB;
}

void BM_KmlMemory(benchmark::State& state) {
  auto writer = std::make_unique<KMLFile>();
  KMLFile* kml = writer.get();
  writeToTwoGiB(state, gpsMix(), {std::move(writer), [kml] { return kml->getFileSize(); }, nullptr}, "kml");
}

void BM_KmzMemory(benchmark::State& state) {
  auto writer = std::make_unique<CountingKmz>();
  CountingKmz* kmz = writer.get();
  writeToTwoGiB(state, gpsMix(), {std::move(writer), [kmz] { return kmz->documentBytes; }, nullptr}, "kmz");
}

template <class Writer>
void pcapToTwoGiB(benchmark::State& state, const char* name) {
  auto writer = std::make_unique<Writer>();
  if constexpr (std::is_same_v<Writer, PCAPNGFile>) {
    for (uint8_t index = 0; index < 3; ++index)
      writer->addChannel(Channel(BUSID_ETHERNET, index, 0, "Spy " + std::to_string(index + 1)));
  }
  Writer* pcap = writer.get();
  writeToTwoGiB(state, ethernetMix(), {std::move(writer), [pcap] { return pcap->getFileSize(); }, nullptr}, name);
}

void BM_PcapngMemory(benchmark::State& state) { pcapToTwoGiB<PCAPNGFile>(state, "pcapng"); }
void BM_PcapMemory(benchmark::State& state) { pcapToTwoGiB<TCPDumpFile>(state, "pcap"); }

// The divider has no size of its own: its stream files grow by the handled channel's bytes of
// every stream record.
class CountingDivider : public MOST150StreamingChannelDividerFile {
 public:
  uint64_t records = 0;
  void write(const MessageBase& message) override {
    if (dynamic_cast<const MOST150TraceSyncMessage*>(&message) != nullptr) ++records;
    MOST150StreamingChannelDividerFile::write(message);
  }
};

void BM_Most150DividerMemory(benchmark::State& state) {
  auto writer = std::make_unique<CountingDivider>();
  CountingDivider* divider = writer.get();
  writeToTwoGiB(state, mostMix(),
                {std::move(writer), [divider] { return divider->records * kFramesPerRecord * kHandledWidth; },
                 mostAllocation()},
                "most150");
}

BENCHMARK(BM_KmlMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KmzMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcapngMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcapMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Most150DividerMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace writermemorybench

// The Eso trace writer over one million EsoTrace records of a realistic mix, beside limits
// measured in the same run on the same bytes.
//
// BM_RawWriter/ESO_TRACE: the records written into a data file (each one's bytes, its event
// kept for the side file) beside a plain write of the writer's own output bytes (its data file of
// one pass read back): copied into a buffer of the writer's own size, 64 KiB, that goes to the
// file with write(2) when full, so that the system gets pieces of the same size from both.
// Target: at most 2 times the plain write's time. Opening and closing the file (its sync to disk) stay outside the timed parts, as for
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

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "WriterBenchSupport.h"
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

using namespace writerbench;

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
  Setup setup{benchsupport::scratchFolder("eso_trace_writer_bench") / "raw", {}, {}};
  std::filesystem::create_directories(setup.folder);
  const WriterFactory makeWriter = [&setup] { return newWriter(setup); };
  Tally tally;
  const auto bytes =
      runBesideOwnBytes(state, makeWriter, mix, setup.folder, "out.esotrace", kPasses, kBatch, tally, kPlainBuffer);
  if (!bytes) return;
  const double records = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.counters["bytes_per_record"] = records > 0 ? static_cast<double>(*bytes) / records : 0;
  tally.report(state, records, kTarget, "record");
}

void BM_EsoTraceFinish(benchmark::State& state) {
  Messages mix = recordMix();
  const auto payloads = payloadsOf(mix);
  const uint64_t span = spanOf(*mix.front(), *mix.back());
  const std::filesystem::path root = benchsupport::scratchFolder("eso_trace_writer_bench") / "finish";
  Tally tally;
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

    const double limitTook = Tally::timed([&] {
      Md5Digest digest;
      for (size_t pass = 0; pass < kPasses; ++pass)
        for (const auto& [data, size] : payloads)
          if (size != 0) digest.update(data, size);
      benchmark::DoNotOptimize(digest.finish());
    });
    const double took = Tally::timed([&] {
      writer->addFile("", final);
      writer->finishStreams();
    });
    writer.reset();
    std::filesystem::remove_all(setup.folder);
    tally.addPass(limitTook, took);
    state.SetIterationTime(took);
  }
  const double records = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  tally.report(state, records, 0, nullptr);
}

BENCHMARK(BM_RawWriter)->Name("BM_RawWriter/ESO_TRACE")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EsoTraceFinish)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace esotracewriterbench

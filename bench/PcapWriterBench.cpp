// The pcapng writer over ten million Ethernet frames of a realistic mix, beside the limit
// measured in the same run on the same frames: a plain write of the same blocks (each frame's
// Enhanced Packet Block, made before the run, copied into one buffer that goes to a file with
// write() whenever it is full). The writer adds what it does per message: taking the record
// apart, its channel's interface, the block around the frame. Target: at most 1.5 times the
// plain write. Beside the rate: the bytes written and the peak resident memory of the process
// after them, which stays that of the message mix however large the file grows.
//
// The ten million frames are 160 passes over 65,536 distinct ones, whose time stamps move on
// before every pass (outside the timed parts). Each pass goes in batches of 256 messages; on each
// batch the limit and then the writer take their turn, each from what a conversion has in cache
// when it writes (the bytes just read, the messages just decoded; outside the timed parts). The
// ratio is the median of the passes'. Opening and closing the files stay outside the timed parts.
// Heap allocations are counted per frame written.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BenchRecords.h"
#include "WriterBenchSupport.h"
#include "conversion/base/TraceFileBase.h"
#include "device/base/Channel.h"
#include "formats/pcap/PCAPNGFile.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageBase.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"

namespace pcapwriterbench {

constexpr size_t kDistinct = 65536;
constexpr size_t kPasses = 160;
constexpr double kTarget = 1.5;
constexpr size_t kPlainBuffer = 64 * 1024;
constexpr size_t kBatch = 256;

using namespace benchrecords;
using namespace writerbench;

// Each message with the block a pcapng file holds of it.
using Items = PlainItems;

void le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The Enhanced Packet Block of a frame, from the format's layout.
Bytes packetBlock(uint32_t interface, uint64_t stamp, const Bytes& frame) {
  const uint32_t padding = static_cast<uint32_t>((4 - frame.size() % 4) % 4);
  const auto total = static_cast<uint32_t>(32 + frame.size() + padding);
  Bytes b;
  le32(b, 6);
  le32(b, total);
  le32(b, interface);
  le32(b, static_cast<uint32_t>(stamp >> 32));
  le32(b, static_cast<uint32_t>(stamp));
  le32(b, static_cast<uint32_t>(frame.size()));
  le32(b, static_cast<uint32_t>(frame.size()));
  b.insert(b.end(), frame.begin(), frame.end());
  b.insert(b.end(), padding, 0);
  le32(b, total);
  return b;
}

// Frames of a vehicle network seen by three spy channels (SpyMode and Spy+) and one MII tap:
// mostly short control frames, some full-size ones, time stamps a few hundred microseconds
// apart. Interfaces 0 to 2 are the spy channels, 3 the MII tap.
Items frameMix() {
  std::mt19937 random(20260605);
  Items mix;
  mix.reserve(kDistinct);
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  while (mix.size() < kDistinct) {
    timeStamp += 50 + random() % 400;
    const uint32_t pick = random() % 100;
    const auto channel = static_cast<uint8_t>(random() % 3);
    const size_t length = random() % 10 == 0 ? 1514 : 60 + random() % 200;
    const Bytes frame = randomBytes(random, length);
    const uint8_t* first = frame.data();
    const uint8_t* last = frame.data() + frame.size();
    if (pick < 10) {
      mix.push_back({std::make_unique<MIITraceMessage>(timeStamp, 0, 0, 0, random() % 2, 0, 0, first, last),
                     packetBlock(3, timeStamp, frame)});
    } else {
      const ethernetproto_t protocol = pick < 70 ? ETHPROTO_SPYMODE : ETHPROTO_MII;
      mix.push_back({std::make_unique<EthernetTraceMessage_RX>(timeStamp, channel, protocol, first, last),
                     packetBlock(channel, timeStamp, frame)});
    }
  }
  return mix;
}

std::unique_ptr<TraceFileBase> pcapngWriter() {
  auto writer = std::make_unique<PCAPNGFile>();
  for (uint8_t index = 0; index < 3; ++index)
    writer->addChannel(Channel(BUSID_ETHERNET, index, 0, "Spy " + std::to_string(index + 1)));
  writer->addChannel(Channel(BUSID_MII, 0, 0, "MII tap"));
  return writer;
}

void BM_PacketWriter(benchmark::State& state, const WriterFactory& makeWriter) {
  Items mix = frameMix();
  const uint64_t span = spanOf(*mix.front().message, *mix.back().message);
  const std::filesystem::path folder = benchsupport::scratchFolder("pcap_writer_bench");
  const std::string path = (folder / "out.pcapng").string();
  PlainLimitFile plain((folder / "plain.pcapng").string(), kPlainBuffer);
  Messages copies;
  Tally tally;
  const double rssBefore = benchsupport::peakResidentMiB();
  const auto bytes = runIterations(state, makeWriter, path, plain, kPasses, [&](TraceFileBase& writer) {
    return plainBesideWriterPass(tally, mix, span, kBatch, writer, copies, plain);
  });
  if (!bytes) return;
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.counters["output_GiB"] = static_cast<double>(*bytes) / (1024.0 * 1024.0 * 1024.0);
  state.counters["peak_rss_MiB_before"] = rssBefore;
  state.counters["peak_rss_MiB"] = benchsupport::peakResidentMiB();
  tally.report(state, frames, kTarget, "frame");
}

BENCHMARK_CAPTURE(BM_PacketWriter, PCAPNG, pcapngWriter)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace pcapwriterbench

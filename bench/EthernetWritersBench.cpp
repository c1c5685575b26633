// The raw writers of Ethernet and serial streams (the raw Ethernet dump and the VE-Rer log) over
// one million messages of a realistic mix, each beside the limit measured in the same run on
// the same messages: a plain write of the writer's own output bytes (its file of one pass read
// back, each message's bytes copied into one buffer that goes to a file with write() whenever it
// is full). The writer makes those bytes: taking the message apart, for the VE-Rer log the stream
// switches, the doubled 0xE6 bytes, the time lines and the comments. Target: at most 2 times the
// plain write.
//
// The million messages are 16 passes over 65,536 distinct ones, whose time stamps move on
// before every pass (outside the timed parts). Each pass goes in batches of 256 messages; on
// each batch the limit and then the writer take their turn, each from what a conversion has in
// cache when it writes (the bytes just read, the messages just decoded; outside the
// timed parts). The ratio is the median of the passes'. Opening and closing the files (their
// sync to disk) stay outside the timed parts. Heap allocations are counted per message written.

#include <benchmark/benchmark.h>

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
#include "formats/text/EthRawFile.h"
#include "formats/text/GNLogFile.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"

namespace ethernetwritersbench {

constexpr size_t kDistinct = 65536;
constexpr size_t kPasses = 16;
constexpr double kTarget = 2.0;
constexpr size_t kPlainBuffer = 64 * 1024;
constexpr size_t kBatch = 256;

using namespace benchrecords;
using namespace writerbench;

// Frames of a vehicle network: mostly short control frames, some full-size ones, received and
// sent on three channels, a few MII frames; for the VE-Rer log also serial chunks, and now and
// then a logger text or a marker. Time stamps a few hundred microseconds apart.
Messages messageMix(bool withSerial) {
  std::mt19937 random(20260604);
  Messages mix;
  mix.reserve(kDistinct);
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  uint16_t marker = 1;
  while (mix.size() < kDistinct) {
    timeStamp += 50 + random() % 400;
    const uint32_t pick = random() % 1000;
    const uint8_t channel = static_cast<uint8_t>(random() % 3);
    if (withSerial && pick == 0) {
      mix.push_back(std::make_unique<MarkerMessage>(marker++, timeStamp, timeStamp));
    } else if (withSerial && pick < 4) {
      mix.push_back(
          std::make_unique<SystemMessage>(SYSMSG_ETHERNET, "link " + std::to_string(random() % 3) + " up", timeStamp));
    } else if (withSerial && pick < 300) {
      const std::string line = "AT+CSQ=" + std::to_string(random() % 100) + ",99\r\n";
      Bytes data(line.begin(), line.end());
      if (random() % 8 == 0) data.push_back(0xE6);
      mix.push_back(std::make_unique<SerialDataTraceMessage>(timeStamp, static_cast<uint8_t>(channel % 2), 0, 0,
                                                             data.data(), data.data() + data.size()));
    } else {
      const size_t length = random() % 10 == 0 ? 1514 : 60 + random() % 200;
      const Bytes frame = randomBytes(random, length);
      const uint8_t* first = frame.data();
      const uint8_t* last = frame.data() + frame.size();
      std::unique_ptr<MessageBase> message;
      if (!withSerial && pick >= 900)
        message = std::make_unique<MIITraceMessage>(timeStamp, 0, channel, 0, random() % 2, 0, 0, first, last);
      else if (pick % 2 == 0)
        message = std::make_unique<EthernetTraceMessage_RX>(timeStamp, channel, ETHPROTO_RAW, first, last);
      else
        message = std::make_unique<EthernetTraceMessage_TX>(timeStamp, channel, ETHPROTO_RAW, first, last);
      mix.push_back(std::move(message));
    }
  }
  return mix;
}

void BM_RawWriter(benchmark::State& state, bool withSerial, const WriterFactory& makeWriter) {
  Messages mix = messageMix(withSerial);
  Tally tally;
  const auto bytes = runBesideOwnBytes(state, makeWriter, mix, benchsupport::scratchFolder("ethernet_writers_bench"),
                                       "out.raw", kPasses, kBatch, tally, kPlainBuffer);
  if (!bytes) return;
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.counters["bytes_per_message"] = messages > 0 ? static_cast<double>(*bytes) / messages : 0;
  tally.report(state, messages, kTarget, "message");
}

std::unique_ptr<TraceFileBase> veRerWriter() {
  auto writer = std::make_unique<GNLogFile>();
  for (uint8_t index = 0; index < 2; ++index) writer->registerChannel(Channel(BUSID_SERIAL, index, 0, "RS232"));
  for (uint8_t index = 0; index < 3; ++index) writer->registerChannel(Channel(BUSID_ETHERNET, index, 0, "ETH"));
  return writer;
}

BENCHMARK_CAPTURE(BM_RawWriter, RAW_ETHERNET, false, [] { return std::make_unique<EthRawFile>(); })
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawWriter, GNLOG, true, veRerWriter)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace ethernetwritersbench

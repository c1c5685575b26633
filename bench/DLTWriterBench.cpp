// The DLT writer over a million records of DLT traffic in a realistic mix, beside the limit
// measured in the same run on the same records: a plain write of the writer's own output bytes
// (its file of one pass read back, each record's bytes copied into a 64 KiB buffer that goes to
// the file with write(2) when full). The writer makes those bytes: the cutting of the byte streams
// into messages, the storage header of each and the ordering across channels. Target: at most 2
// times the plain write's time.
//
// The mix: two Ethernet channels whose records carry several messages and cut messages at
// their ends (as TCP segments do), two serial channels with small records and the serial
// header before each message, verbose log texts and non-verbose messages of varied length, a
// marker now and then. 65,536 distinct records are written in passes whose time stamps move on
// before every pass (outside the timed parts); every channel's stream ends with a whole message
// at the end of a pass, so that the next pass goes on cleanly. Each pass goes in batches of 256
// records; on each batch the limit and then the writer take their turn, each from what a
// conversion has in cache when it writes. The ratio is the median of the passes'. Opening and
// closing (the sync to disk) stay outside the timed parts. Heap allocations are counted per
// record written.

#include <benchmark/benchmark.h>


#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "WriterBenchSupport.h"
#include "formats/text/DLTFile.h"
#include "messages/core/MessageBase.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"

namespace dltwriterbench {

constexpr size_t kDistinct = 65536;
constexpr size_t kPasses = 16;
constexpr double kTarget = 2.0;
constexpr size_t kBatch = 256;

using namespace writerbench;

std::string be16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// One DLT message: a verbose info log with one string argument, or a non-verbose message of a
// message id and some bytes; the header carries its time stamp and at times its ECU id.
std::string dltMessage(std::mt19937& random, uint8_t counter, const std::string& apid) {
  static const char* const kTexts[] = {"Connection established to ",  "Buffer level ",
                                       "State change: RUNNING -> ",   "Received diagnostic request ",
                                       "Temperature sensor reading ", "Watchdog triggered by "};
  const bool verbose = random() % 4 != 0;
  const bool withEcu = random() % 3 == 0;
  std::string body;
  if (withEcu) body += "ECU1";
  const uint32_t tmsp = static_cast<uint32_t>(random());
  for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<char>(tmsp >> shift));
  std::string payload;
  if (verbose) {
    body += std::string("\x41\x01", 2) + apid + "CTX" + static_cast<char>('0' + random() % 8);
    const std::string text =
        std::string(kTexts[random() % 6]) + std::to_string(random() % 100000) + std::string(random() % 120, '.');
    payload = std::string("\x00\x02\x00\x00", 4) + static_cast<char>((text.size() + 1) & 0xFF) +
              static_cast<char>((text.size() + 1) >> 8) + text + '\0';
  } else {
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<char>(random()));
    payload += std::string(4 + random() % 40, static_cast<char>(random()));
  }
  body += payload;
  const uint8_t headerType = static_cast<uint8_t>(0x30 | (withEcu ? 0x04 : 0) | (verbose ? 0x01 : 0));
  return std::string(1, static_cast<char>(headerType)) + static_cast<char>(counter) +
         be16(static_cast<uint16_t>(4 + body.size())) + body;
}

struct Stream {
  bool serial;
  uint8_t channel;
  std::string apid;
  std::string bytes;
  size_t sent = 0;
};

Messages recordMix(size_t& payloadBytes) {
  std::mt19937 random(20260618);
  std::vector<Stream> streams = {
      {false, 0, "ETH0", "", 0}, {false, 1, "ETH1", "", 0}, {true, 0, "SER0", "", 0}, {true, 1, "SER1", "", 0}};
  Messages mix;
  mix.reserve(kDistinct);
  payloadBytes = 0;
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  uint16_t marker = 1;
  uint8_t counter = 0;
  for (;;) {
    // Near the end no stream takes new messages, and every stream is sent to its end.
    const bool last = mix.size() + 64 >= kDistinct;
    if (last && std::all_of(streams.begin(), streams.end(), [](const Stream& x) { return x.sent == x.bytes.size(); }))
      break;
    timeStamp += 20 + random() % 200;
    if (random() % 5000 == 0) {
      mix.push_back(std::make_unique<MarkerMessage>(marker++, timeStamp, timeStamp));
      continue;
    }
    // Ethernet carries most of the traffic.
    const uint32_t pick = random() % 10;
    Stream& s = streams[pick < 4 ? 0 : pick < 7 ? 1 : pick < 9 ? 2 : 3];
    // Enough of the stream ahead for the record.
    const size_t want = s.serial ? 8 + random() % 56 : 200 + random() % 1200;
    while (!last && s.bytes.size() - s.sent < want) {
      if (s.serial) s.bytes += std::string("DLS\x01", 4);
      s.bytes += dltMessage(random, counter++, s.apid);
    }
    const size_t size = std::min(want, s.bytes.size() - s.sent);
    if (size == 0) continue;
    const auto* first = reinterpret_cast<const uint8_t*>(s.bytes.data() + s.sent);
    if (s.serial)
      mix.push_back(std::make_unique<SerialDataTraceMessage>(timeStamp, s.channel, SERIAL_PROTO_DLT, 0, "SRL1", first,
                                                             first + size));
    else
      mix.push_back(
          std::make_unique<EthernetTraceMessage_RX>(timeStamp, s.channel, ETHPROTO_DLT, "ENT1", first, first + size));
    s.sent += size;
    payloadBytes += size;
  }
  return mix;
}

void BM_RawWriter(benchmark::State& state) {
  size_t payloadBytes = 0;
  Messages mix = recordMix(payloadBytes);
  const WriterFactory makeWriter = [] { return std::make_unique<DLTFile>(); };
  Tally tally;
  const auto bytes = runBesideOwnBytes(state, makeWriter, mix, benchsupport::scratchFolder("dlt_writer_bench"),
                                       "out.dlt", kPasses, kBatch, tally);
  if (!bytes) return;
  const double records = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  const double payload = static_cast<double>(state.iterations()) * kPasses * static_cast<double>(payloadBytes);
  state.SetBytesProcessed(static_cast<int64_t>(payload));
  state.counters["file_bytes_per_payload_byte"] = payload > 0 ? static_cast<double>(*bytes) / payload : 0;
  tally.report(state, records, kTarget, "record");
}

BENCHMARK(BM_RawWriter)->Name("BM_RawWriter/DLT_VRN")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace dltwriterbench

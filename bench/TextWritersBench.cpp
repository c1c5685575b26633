// The text output writers over one million messages of a realistic mix, each beside the limit
// measured in the same run on the same messages: a plain write of the writer's own output bytes
// (its file of one pass read back, copied message by message into a buffer of the writer's size
// and written to a file with write(2) when full). Target: at most 3 times the plain write's time.
//
// The million messages are 16 passes over 65,536 distinct ones, whose time stamps move on
// before every pass (outside the timed parts), so that memory stays small and every line is a
// new one. Limit and writer alternate batch by batch of 256 messages, each from what a conversion
// holds in cache when it writes (the limit's bytes read once before its turn, fresh copies of the
// messages made before the writer's), so that both see the same machine; the ratio is the median
// of the passes'. Opening and closing the file (its sync to disk) stay outside the timed parts:
// they happen once per file, not per message. Heap allocations are counted per message written.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRecords.h"
#include "BenchSupport.h"
#include "WriterBenchSupport.h"
#include "conversion/base/TraceFileBase.h"
#include "formats/text/QdASCIIFile.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"

namespace textwritersbench {

constexpr size_t kDistinct = 65536;
constexpr size_t kPasses = 16;  // 16 * 65,536: one million messages and a little more
constexpr size_t kBatch = 256;
constexpr double kTarget = 3.0;

using namespace writerbench;
using namespace benchrecords;

// A drive of a vehicle: mostly CAN (some CAN FD), FlexRay and LIN, a little Ethernet, serial
// lines and GPS sentences, now and then a system text or a marker; time stamps a few hundred
// microseconds apart.
Messages messageMix() {
  registerAllMessageFactories();
  std::mt19937 random(20260601);
  Messages mix;
  mix.reserve(kDistinct);
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  static const char* const kSentences[] = {
      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n",
      "$GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"};
  uint16_t marker = 1;
  while (mix.size() < kDistinct) {
    timeStamp += 50 + random() % 400;
    const uint32_t pick = random() % 1000;
    const uint8_t channel = static_cast<uint8_t>(random() % 4);
    if (pick == 0) {
      mix.push_back(std::make_unique<MarkerMessage>(marker, timeStamp, timeStamp));
      ++marker;
      continue;
    }
    if (pick < 4) {
      mix.push_back(std::make_unique<SystemMessage>(SYSMSG_INFO, "ECU " + std::to_string(random() % 64) + " awake",
                                                    timeStamp));
      continue;
    }
    Bytes payload;
    uint16_t id = MSGID_CAN_EXT;
    if (pick < 500) {
      payload = classicCanPayload(random, channel);
    } else if (pick < 600) {
      payload = canFdPayload(random, channel);
    } else if (pick < 700) {
      id = MSGID_LIN;
      payload = linPayload(random, channel);
    } else if (pick < 850) {
      id = MSGID_FLEXRAY_EXT;
      payload = flexRayPayload(random);
    } else if (pick < 920) {
      id = random() % 2 == 0 ? MSGID_ETHERNET_RX : MSGID_ETHERNET_TX;
      payload = ethernetPayload(random, channel);
    } else if (pick < 970) {
      id = MSGID_SERIAL;
      const std::string line = "AT+CSQ=" + std::to_string(random() % 100) + ",99\r\n";
      payload = {channel, 0, 0};
      put16(payload, static_cast<uint16_t>(line.size()));
      payload.insert(payload.end(), line.begin(), line.end());
    } else {
      id = MSGID_GPS;
      const std::string sentence = kSentences[random() % 2];
      payload.assign(sentence.begin(), sentence.end());
    }
    const Bytes r = record(id, timeStamp, payload);
    std::unique_ptr<MessageBase> message = createMessage(r.data(), r.size());
    if (message && message->getMessageId() == id) mix.push_back(std::move(message));
  }
  return mix;
}

void BM_TextWriter(benchmark::State& state, const WriterFactory& makeWriter) {
  Messages mix = messageMix();
  Tally tally;
  const auto bytes = runBesideOwnBytes(state, makeWriter, mix, benchsupport::scratchFolder("text_writers_bench"),
                                       "out.txt", kPasses, kBatch, tally);
  if (!bytes) return;
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.counters["bytes_per_message"] = messages > 0 ? static_cast<double>(*bytes) / messages : 0;
  tally.report(state, messages, kTarget, "message");
}

// One entry per text format; each format's writer family adds its own.
BENCHMARK_CAPTURE(BM_TextWriter, QDASC, [] { return std::make_unique<QdASCIIFile>(); })
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace textwritersbench

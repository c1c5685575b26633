// The MOST writers (OP2, IMG) over one million messages of a realistic MOST mix, each beside
// the limit measured in the same run on the same messages: a plain write of the writer's own
// output bytes (its file of one pass read back, each message's bytes copied into a buffer of the
// writers' own size, 64 KiB, that goes to a file with write(2) when full, so that the system gets
// pieces of the same size from both). The writer builds its records from the decoded messages
// and writes them through the frame's buffer. Target: at most 2 times the plain write's time.
//
// The million messages are 16 passes over 65,536 distinct ones, whose time stamps move on
// before every pass (outside the timed parts). Each pass goes in batches of 256 messages; on
// each batch the limit and then the writer take their turn, each from what a conversion has in
// cache when it writes (the bytes just read, the messages just decoded; outside the timed
// parts). The ratio is the median of the passes'. Opening and closing the files stay outside the
// timed parts. Heap allocations are counted per message written.

#include <benchmark/benchmark.h>


#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BenchRecords.h"
#include "WriterBenchSupport.h"
#include "conversion/base/TraceFileBase.h"
#include "formats/text/ImgFile.h"
#include "formats/text/Op2File.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"

namespace mostwritersbench {

constexpr size_t kDistinct = 65536;
constexpr size_t kPasses = 16;
constexpr double kTarget = 2.0;
constexpr size_t kPlainBuffer = 64 * 1024;  // the writers' buffer size
constexpr size_t kBatch = 256;

using namespace benchrecords;
using namespace writerbench;

struct Mix {
  std::vector<std::unique_ptr<MessageBase>> messages;
};

void be16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

void le16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A MOST ring of a car: mostly control frames (MOST25 or MOST150), MOST150 packet data and a
// little Ethernet, ring status now and then, an allocated stream channel carrying packets, ECL
// events and rare markers; a few hundred microseconds apart.
Mix mostMix(bool most25Only) {
  registerAllMessageFactories();
  std::mt19937 random(20260618);
  Mix mix;
  uint64_t t = 1717171717ULL * 1000000ULL;
  uint16_t marker = 1;
  uint8_t streamPacket = 0;
  auto add = [&mix](uint16_t id, uint64_t timeStamp, const Bytes& payload) {
    const Bytes r = record(id, timeStamp, payload);
    auto message = createMessage(r.data(), r.size());
    if (message && message->getMessageId() == id) mix.messages.push_back(std::move(message));
  };
  auto kindPayload = [](uint8_t kind, uint8_t status, const Bytes& body) {
    Bytes payload(4 + body.size(), 0);
    payload[0] = kind;
    payload[1] = status;
    std::copy(body.begin(), body.end(), payload.begin() + 4);
    return payload;
  };
  // A stream channel of width 4 from the start.
  {
    Bytes alloc{12};
    be16(alloc, 0x10);
    be16(alloc, 4);
    be16(alloc, 7);
    alloc.insert(alloc.end(), 5, 0);
    if (!most25Only) add(MSGID_MOST150, t, kindPayload(32, 3, alloc));
  }
  while (mix.messages.size() < kDistinct) {
    t += 50 + random() % 400;
    const uint32_t pick = random() % 1000;
    if (pick == 0) {
      auto m = std::make_unique<MarkerMessage>(marker++, t, t);
      mix.messages.push_back(std::move(m));
      continue;
    }
    if (most25Only || pick < 250) {
      if (random() % 20 == 0) {
        const uint8_t status1 = static_cast<uint8_t>(random() % 4);
        add(MSGID_MOST25, t,
            kindPayload(240, 0, Bytes{0, 12, static_cast<uint8_t>(random() % 3 + 5), static_cast<uint8_t>(random() % 2),
                                      status1, 0, 0, 0, 0, 0, 0, 0}));
        continue;
      }
      const Bytes data = randomBytes(random, 5 + random() % 13);
      Bytes body{static_cast<uint8_t>(random())};
      le16(body, static_cast<uint16_t>(0x100 + random() % 16));
      body.push_back(0);
      be16(body, static_cast<uint16_t>(data.size() + 7));
      body.push_back(0);
      be16(body, static_cast<uint16_t>(0x180 + random() % 16));
      body.insert(body.end(), data.begin(), data.end());
      be16(body, static_cast<uint16_t>(random()));
      body.push_back(0);
      body.push_back(static_cast<uint8_t>(random() % 4));
      add(MSGID_MOST25, t, kindPayload(0, 3, body));
    } else if (pick < 600) {
      const Bytes data = randomBytes(random, 4 + random() % 40);
      Bytes body;
      be16(body, static_cast<uint16_t>(data.size() + 14));
      be16(body, 0);
      body.push_back(static_cast<uint8_t>(random() % 4));
      le16(body, static_cast<uint16_t>(0x100 + random() % 16));
      body.push_back(static_cast<uint8_t>(random() % 8));
      be16(body, static_cast<uint16_t>(data.size() + 7));
      body.push_back(static_cast<uint8_t>(random()));
      be16(body, static_cast<uint16_t>(0x180 + random() % 16));
      body.insert(body.end(), data.begin(), data.end());
      be16(body, static_cast<uint16_t>(random()));
      body.push_back(static_cast<uint8_t>(random() % 8));
      add(MSGID_MOST150, t, kindPayload(0, 3, body));
    } else if (pick < 800) {
      const Bytes data = randomBytes(random, 16 + random() % 200);
      Bytes body;
      be16(body, static_cast<uint16_t>(data.size() + 13));
      be16(body, 0);
      be16(body, static_cast<uint16_t>(data.size() + 10));
      le16(body, static_cast<uint16_t>(0x100 + random() % 16));
      body.push_back(0);
      body.push_back(static_cast<uint8_t>(random()));
      be16(body, static_cast<uint16_t>(0x180 + random() % 16));
      body.insert(body.end(), data.begin(), data.end());
      be16(body, static_cast<uint16_t>(random()));
      body.push_back(0);
      add(MSGID_MOST150, t, kindPayload(1, 3, body));
    } else if (pick < 850) {
      const Bytes data = randomBytes(random, 60 + random() % 600);
      Bytes body;
      be16(body, static_cast<uint16_t>(data.size() + 16));
      be16(body, 0);
      be16(body, static_cast<uint16_t>(0x8000 | (data.size() + 13)));
      const Bytes mac = randomBytes(random, 6);
      body.insert(body.end(), mac.begin(), mac.end());
      body.push_back(0);
      body.insert(body.end(), data.begin(), data.end());
      body.insert(body.end(), {1, 2, 3, 4, 0});
      add(MSGID_MOST150, t, kindPayload(2, 3, body));
    } else if (pick < 970) {
      // 188-byte packets behind 0xFD, 48 bytes a record.
      Bytes data;
      while (data.size() < 48) {
        if (streamPacket == 0) data.push_back(0xFD);
        else data.push_back(static_cast<uint8_t>(random() % 0xF0));
        streamPacket = static_cast<uint8_t>((streamPacket + 1) % 189);
      }
      Bytes body{0, 0};
      be16(body, static_cast<uint16_t>(data.size()));
      be16(body, 2);
      be16(body, static_cast<uint16_t>((4 << 9) | 7));
      body.insert(body.end(), data.begin(), data.end());
      add(MSGID_MOST150, t, kindPayload(3, 3, body));
    } else if (pick < 990) {
      Bytes body{0, 12};
      le16(body, static_cast<uint16_t>(random() % 3 + 5));
      le16(body, 2);
      body.push_back(static_cast<uint8_t>(random() % 4));
      body.push_back(0);
      le16(body, static_cast<uint16_t>(random() % 2));
      body.insert(body.end(), 6, 0);
      add(MSGID_MOST150, t, kindPayload(240, static_cast<uint8_t>(random() % 4), body));
    } else {
      auto m = std::make_unique<ECLMessage>(ECL_EWU + static_cast<int32_t>(random() % 5),
                                            static_cast<uint16_t>(random()), static_cast<uint32_t>(random()), t);
      mix.messages.push_back(std::move(m));
    }
  }
  return mix;
}

void BM_RawWriter(benchmark::State& state, bool most25Only, const WriterFactory& makeWriter) {
  Mix mix = mostMix(most25Only);
  const auto folder = benchsupport::scratchFolder("most_writers_bench");
  const WriterFactory makeZonedWriter = [&makeWriter] {
    std::unique_ptr<TraceFileBase> writer = makeWriter();
    writer->setTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    return writer;
  };
  Tally tally;
  const auto bytes =
      runBesideOwnBytes(state, makeZonedWriter, mix.messages, folder, "out", kPasses, kBatch, tally, kPlainBuffer);
  if (!bytes) return;
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.messages.size());
  state.counters["bytes_per_message"] = messages > 0 ? static_cast<double>(*bytes) / messages : 0;
  tally.report(state, messages, kTarget, "message");
}

BENCHMARK_CAPTURE(BM_RawWriter, OP2, true, [] { return std::make_unique<Op2File>(); })
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawWriter, IMG, false, [] { return std::make_unique<ImgFile>(); })
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace mostwritersbench

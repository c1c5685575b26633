// Text lines and converter columns of a realistic mix of decoded trace messages (CAN, CAN FD,
// LIN, FlexRay, Ethernet, GPS, analog), each beside the limit measured in the same run on the
// same messages, the same result made at its physical best:
// - lines: the same line bytes copied into the same reused buffer (each message's line made once
//   before timing); target at most 3 times the copy's time;
// - columns: the same column lists copied from lists made once before timing (a new list, its
//   storage and its texts, as the host is handed them); target at most 3 times the copy's time.
// Heap allocations are counted per line and per column.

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
#include "client/base/KeyValueList.h"
#include "conversion/text/MessageColumnFormatter.h"
#include "conversion/text/MessageTextFormatter.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

namespace {

constexpr size_t kMessages = 4096;
constexpr double kLineTarget = 3.0;
constexpr double kColumnTarget = 3.0;

using namespace benchrecords;

// A trace of one drive: mostly CAN, some CAN FD and FlexRay, LIN, a little Ethernet, one GPS
// sentence and one analog sample now and then; time stamps a few hundred microseconds apart.
std::vector<std::unique_ptr<MessageBase>> messageMix() {
  registerAllMessageFactories();
  std::mt19937 random(20260531);
  std::vector<std::unique_ptr<MessageBase>> mix;
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  static const char* const kSentences[] = {
      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n",
      "$GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"};
  while (mix.size() < kMessages) {
    timeStamp += 50 + random() % 400;
    const uint32_t pick = random() % 100;
    const uint8_t channel = static_cast<uint8_t>(random() % 4);
    Bytes payload;
    uint16_t id = MSGID_CAN_EXT;
    if (pick < 45 && random() % 64 == 0) {
      // Now and then an error frame, with the error the controller saw.
      payload = {channel, CAN_FRAME_ERROR, static_cast<uint8_t>(1 + random() % 7), 0, 0, 0};
    } else if (pick < 45) {
      // Classic CAN, mostly 8 bytes, a few extended identifiers.
      payload = classicCanPayload(random, channel);
    } else if (pick < 60) {
      payload = canFdPayload(random, channel);
    } else if (pick < 70) {
      id = MSGID_LIN;
      payload = linPayload(random, channel);
    } else if (pick < 85) {
      id = MSGID_FLEXRAY_EXT;
      payload = flexRayPayload(random);
    } else if (pick < 93) {
      id = random() % 2 == 0 ? MSGID_ETHERNET_RX : MSGID_ETHERNET_TX;
      payload = ethernetPayload(random, channel);
    } else if (pick < 96) {
      id = MSGID_GPS;
      const std::string sentence = kSentences[random() % 2];
      payload.assign(sentence.begin(), sentence.end());
    } else {
      id = MSGID_ANALOG;
      for (uint16_t port = 0; port < 2; ++port) {
        put16(payload, port);
        payload.push_back(0x01);
        put32(payload, 1000 + random() % 4000);
        payload.push_back(static_cast<uint8_t>(-3));
        payload.push_back(2);
      }
    }
    const Bytes r = record(id, timeStamp, payload);
    std::unique_ptr<MessageBase> message = createMessage(r.data(), r.size());
    if (message && message->getMessageId() == id) mix.push_back(std::move(message));
  }
  return mix;
}

// Each message's line, made once: the bytes the limit copies.
struct Lines {
  std::vector<char> bytes;
  std::vector<size_t> ends;
};

Lines linesOf(const std::vector<std::unique_ptr<MessageBase>>& mix) {
  MessageTextFormatter formatter;
  TextLine out;
  Lines lines;
  for (const auto& message : mix) {
    out.clear();
    formatter.format(*message, out);
    lines.bytes.insert(lines.bytes.end(), out.data(), out.data() + out.size());
    lines.ends.push_back(lines.bytes.size());
  }
  return lines;
}

// The limit of the lines: each line's bytes copied into the reused buffer; their length keeps
// the work from being dropped.
size_t copyPass(const Lines& lines, TextLine& out) {
  size_t characters = 0;
  size_t begin = 0;
  for (const size_t end : lines.ends) {
    out.clear();
    out.append(lines.bytes.data() + begin, lines.bytes.data() + end);
    characters += out.size();
    begin = end;
  }
  return characters;
}

void BM_MessageLines(benchmark::State& state) {
  const auto mix = messageMix();
  const Lines lines = linesOf(mix);
  MessageTextFormatter formatter;
  TextLine out;
  // Warm: the buffer grows to the longest line once, as a writer's does.
  for (const auto& message : mix) {
    out.clear();
    formatter.format(*message, out);
  }
  writerbench::Tally tally;
  size_t characters = 0;
  for (auto _ : state) {
    const double limitTook = writerbench::Tally::timed([&] { benchmark::DoNotOptimize(copyPass(lines, out)); });
    const double took = tally.timedCounted([&] {
      for (const auto& message : mix) {
        out.clear();
        formatter.format(*message, out);
        characters += out.size();
      }
    });
    tally.addPass(limitTook, took);
    state.SetIterationTime(took);
  }
  benchmark::DoNotOptimize(characters);
  const double lineCount = static_cast<double>(state.iterations()) * static_cast<double>(mix.size());
  tally.report(state, lineCount, kLineTarget, "line");
}
BENCHMARK(BM_MessageLines)->UseManualTime()->MinTime(1.0);

// Whether a text handed out in a column needs heap memory of its own (beyond the short-text
// room of std::string).
bool onHeap(const std::string& text) { return text.size() > std::string().capacity(); }

void BM_MessageColumns(benchmark::State& state) {
  const auto mix = messageMix();
  const std::string zone;
  // The limit's lists: each message's columns made once.
  std::vector<std::unique_ptr<KeyValueList>> made;
  for (const auto& message : mix) made.push_back(MessageColumnFormatter::columnize(*message, zone));
  writerbench::Tally tally;
  uint64_t extra = 0;
  uint64_t columns = 0;
  for (auto _ : state) {
    const double limitTook = writerbench::Tally::timed([&] {
      for (const auto& list : made) {
        if (!list) continue;
        auto copy = std::make_unique<KeyValueList>(*list);
        benchmark::DoNotOptimize(copy.get());
      }
    });
    uint64_t passColumns = 0;
    uint64_t passAllocations = 0;
    uint64_t passExtra = 0;
    const auto middle = writerbench::Clock::now();
    for (const auto& message : mix) {
      const uint64_t before = benchsupport::allocations();
      std::unique_ptr<KeyValueList> list = MessageColumnFormatter::columnize(*message, zone);
      const uint64_t madeNow = benchsupport::allocations() - before;
      passAllocations += madeNow;
      if (!list) {
        passExtra += madeNow;
        continue;
      }
      passColumns += list->size();
      // The list, its storage and the heap texts in it are what the host is handed; anything
      // more is a temporary. Counted per message, so that no message's surplus hides behind
      // another's short count.
      uint64_t texts = 1 + (list->capacity() > 0 ? 1 : 0);
      for (const auto& pair : *list) texts += (onHeap(pair.first) ? 1 : 0) + (onHeap(pair.second) ? 1 : 0);
      passExtra += madeNow > texts ? madeNow - texts : 0;
    }
    const double took = writerbench::secondsSince(middle);
    tally.allocations += passAllocations;
    extra += passExtra;
    columns += passColumns;
    tally.addPass(limitTook, took);
    state.SetIterationTime(took);
  }
  const double lines = static_cast<double>(state.iterations()) * static_cast<double>(mix.size());
  const double perColumn = columns > 0 ? 1.0 / static_cast<double>(columns) : 0;
  state.counters["columns_per_message"] = lines > 0 ? static_cast<double>(columns) / lines : 0;
  state.counters["allocs_per_column"] = static_cast<double>(tally.allocations) * perColumn;
  // What the column pass allocates besides the list, its storage and its heap texts.
  state.counters["extra_allocs_per_column"] = static_cast<double>(extra) * perColumn;
  tally.report(state, lines, kColumnTarget, nullptr);
}
BENCHMARK(BM_MessageColumns)->UseManualTime()->MinTime(1.0);

}  // namespace

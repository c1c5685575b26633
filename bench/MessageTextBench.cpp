// Text lines and converter columns of a realistic mix of decoded trace messages (CAN, CAN FD,
// LIN, FlexRay, Ethernet, GPS, analog), each beside a plain rendering measured in the same run:
// the same fields of the same messages written with fmt::format_to into the same buffer, with a
// bare calendar breakdown for the time and no dispatch, fallbacks or field names. Heap
// allocations are counted per line and per column.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <iterator>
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
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

namespace {

constexpr size_t kMessages = 4096;
constexpr double kLineTarget = 2.0;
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

// ---- the plain rendering: the same fields into the same buffer

void plainTime(TextLine& out, uint64_t timeStamp) {
  const auto seconds = static_cast<time_t>(static_cast<uint32_t>(timeStamp / 1000000U));
  std::tm t{};
  gmtime_r(&seconds, &t);
  fmt::format_to(std::back_inserter(out), "{:02}.{:02}.{:04} {:02}:{:02}:{:02}.{:04}  ", t.tm_mday, t.tm_mon + 1,
                 t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, timeStamp % 1000000U / 100U);
}

void plainBytes(TextLine& out, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(out), " {:02x}", data[i]);
}

void plainLine(const MessageBase& message, TextLine& out) {
  const auto to = std::back_inserter(out);
  plainTime(out, message.getTimeStamp());
  switch (message.getMessageId()) {
    case MSGID_CAN_EXT: {
      const auto& can = static_cast<const CANTraceMessageBase&>(message);
      if (can.getCanMessageType() == CAN_FRAME_ERROR) {
        fmt::format_to(to, "CAN #{:<7}| Error Frame [error= {}]", can.getChannel() + 1U, can.getErrorCode());
        break;
      }
      fmt::format_to(to, "CAN #{:<7}| Rx   {:03x}  {}", can.getChannel() + 1U, can.getId(), can.getDlc());
      plainBytes(out, can.getData(), can.getDlc());
      break;
    }
    case MSGID_LIN: {
      const auto& lin = static_cast<const LINTraceMessage&>(message);
      fmt::format_to(to, "LIN #{} | [{}, {:5}, {:5}, {:5}, {:5}, {:5}, {:3}, {}]", lin.getChannel() + 1U,
                     lin.getStatus(), lin.getBitTime(), lin.getFrameTime(), lin.getBreakTime(), lin.getDelimiterTime(),
                     lin.getFullHeaderTime(), lin.getLinId(), lin.getDataLength());
      for (size_t i = 0; i < lin.size(); ++i) fmt::format_to(to, " {:02x}", lin[i]);
      break;
    }
    case MSGID_FLEXRAY_EXT: {
      const auto& flexRay = static_cast<const FlexRayExtTraceMessage&>(message);
      fmt::format_to(to, "FLEXRAY #{} | {}, {}, {}, 0x{:04x}, {}:", flexRay.getChannel(), flexRay.getIndicators(),
                     flexRay.getFrameId(), flexRay.getPayloadWordCount(), flexRay.getHeaderCrc(), flexRay.getCycle());
      for (const uint16_t word : flexRay.getFrame().getWords()) fmt::format_to(to, " {:04x},", word);
      break;
    }
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: {
      const auto& ethernet = static_cast<const EthernetTraceMessage&>(message);
      const std::vector<uint8_t>& frame = ethernet.getFrame();
      fmt::format_to(to, "ETHERNET #{} | RX [RAW] -", ethernet.getChannel() + 1U);
      plainBytes(out, frame.data(), frame.size());
      break;
    }
    case MSGID_GPS: {
      const auto& sentences = static_cast<const GPSTraceMessage&>(message).getSentences();
      if (!sentences.empty()) fmt::format_to(to, "GPS | {}", sentences.begin()->second);
      break;
    }
    case MSGID_ANALOG:
      for (const auto& port : static_cast<const AnalogTraceMessage&>(message).getPorts()) {
        fmt::format_to(to, "(port = {:3}, dir = {}, data = {}{}) ", port.portNumber + 1, port.direction,
                       static_cast<int32_t>(port.value), port.unit);
      }
      break;
    default:
      break;
  }
}

// The plain rendering of the whole mix; its total length keeps the work from being dropped.
size_t plainPass(const std::vector<std::unique_ptr<MessageBase>>& mix, TextLine& out) {
  size_t characters = 0;
  for (const auto& message : mix) {
    out.clear();
    plainLine(*message, out);
    characters += out.size();
  }
  return characters;
}

void BM_MessageLines(benchmark::State& state) {
  const auto mix = messageMix();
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
    const double limitTook = writerbench::Tally::timed([&] { benchmark::DoNotOptimize(plainPass(mix, out)); });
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
  const double lines = static_cast<double>(state.iterations()) * static_cast<double>(mix.size());
  tally.report(state, lines, kLineTarget, "line");
}
BENCHMARK(BM_MessageLines)->UseManualTime()->MinTime(1.0);

// Whether a text handed out in a column needs heap memory of its own (beyond the short-text
// room of std::string).
bool onHeap(const std::string& text) { return text.size() > std::string().capacity(); }

void BM_MessageColumns(benchmark::State& state) {
  const auto mix = messageMix();
  const std::string zone;
  TextLine out;
  writerbench::Tally tally;
  uint64_t extra = 0;
  uint64_t columns = 0;
  for (auto _ : state) {
    const double limitTook = writerbench::Tally::timed([&] { benchmark::DoNotOptimize(plainPass(mix, out)); });
    uint64_t passColumns = 0;
    uint64_t passAllocations = 0;
    uint64_t passExtra = 0;
    const auto middle = writerbench::Clock::now();
    for (const auto& message : mix) {
      const uint64_t before = benchsupport::allocations();
      std::unique_ptr<KeyValueList> list = MessageColumnFormatter::columnize(*message, zone);
      const uint64_t made = benchsupport::allocations() - before;
      passAllocations += made;
      if (!list) {
        passExtra += made;
        continue;
      }
      passColumns += list->size();
      // The list, its storage and the heap texts in it are what the host is handed; anything
      // more is a temporary. Counted per message, so that no message's surplus hides behind
      // another's short count.
      uint64_t texts = 1 + (list->capacity() > 0 ? 1 : 0);
      for (const auto& pair : *list) texts += (onHeap(pair.first) ? 1 : 0) + (onHeap(pair.second) ? 1 : 0);
      passExtra += made > texts ? made - texts : 0;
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

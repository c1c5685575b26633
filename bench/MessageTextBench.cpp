// Text lines and converter columns of a realistic mix of decoded trace messages (CAN, CAN FD,
// LIN, FlexRay, Ethernet, GPS, analog), each beside the limit measured in the same run on the
// same messages, the same result made at its physical best:
// - lines: each message's bytes read (its object and the payload it keeps apart from it, what
//   any way of making its line must read) and its line's bytes copied into the same reused
//   buffer (each line made once before timing); target at most 3 times that pass's time. The
//   ratio to the copy of the line bytes alone is shown beside it (ratio_copy_only);
// - columns: the same column lists copied from lists made once before timing (a new list, its
//   storage and its texts, as the host is handed them); target at most 3 times the copy's time.
// Heap allocations are counted per line and per column.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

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

// The limit of the lines without the messages: each line's bytes copied into the reused buffer;
// their length keeps the work from being dropped.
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

// Where the bytes a message's line is made from are: the fields of its object and the payload
// it keeps in storage of its own. Only what the line shows: the spans end with the fields it
// reads.
struct Span {
  const unsigned char* begin;
  size_t size;
};
struct MessageBytes {
  std::vector<Span> spans;
  std::vector<size_t> ends;  // per message, the end of its spans
};

const unsigned char* bytesAt(const void* at) { return static_cast<const unsigned char*>(at); }
// From the object's start to the end of its member at `end`, end included.
template <class M, class Member>
Span objectUpTo(const M& message, const Member& end) {
  return {bytesAt(&message), static_cast<size_t>(bytesAt(&end) + sizeof(Member) - bytesAt(&message))};
}
template <class T>
Span storageOf(const std::vector<T>& v) {
  return {bytesAt(v.data()), v.size() * sizeof(T)};
}

MessageBytes bytesOf(const std::vector<std::unique_ptr<MessageBase>>& mix) {
  MessageBytes bytes;
  for (const auto& message : mix) {
    if (const auto* can = dynamic_cast<const CANTraceMessageBase*>(message.get())) {
      // The fields, then the data bytes shown.
      bytes.spans.push_back({bytesAt(can), static_cast<size_t>(can->getData() + can->getDlc() - bytesAt(can))});
    } else if (const auto* flexRay = dynamic_cast<const FlexRayExtTraceMessage*>(message.get())) {
      bytes.spans.push_back(objectUpTo(*flexRay, flexRay->getFrame()));
      bytes.spans.push_back(storageOf(flexRay->getFrame().getWords()));
    } else if (const auto* lin = dynamic_cast<const LINTraceMessage*>(message.get())) {
      bytes.spans.push_back({bytesAt(lin), sizeof(LINTraceMessage)});
      bytes.spans.push_back(storageOf(static_cast<const std::vector<uint8_t>&>(*lin)));
    } else if (const auto* ethernet = dynamic_cast<const EthernetTraceMessage*>(message.get())) {
      bytes.spans.push_back({bytesAt(ethernet), sizeof(EthernetTraceMessage)});
      bytes.spans.push_back(storageOf(ethernet->getFrame()));
    } else if (const auto* gps = dynamic_cast<const GPSTraceMessage*>(message.get())) {
      // The time stamp, the sentences' tree and the first sentence's entry and text.
      const auto& sentences = gps->getSentences();
      bytes.spans.push_back({bytesAt(gps), sizeof(MessageBase)});
      bytes.spans.push_back({bytesAt(&sentences), sizeof sentences});
      if (!sentences.empty()) {
        const auto& entry = *sentences.begin();
        bytes.spans.push_back({bytesAt(&entry), sizeof entry});
        bytes.spans.push_back({bytesAt(entry.second.data()), entry.second.size()});
      }
    } else if (const auto* analog = dynamic_cast<const AnalogTraceMessage*>(message.get())) {
      bytes.spans.push_back({bytesAt(analog), sizeof(AnalogTraceMessage)});
      bytes.spans.push_back(storageOf(analog->getPorts()));
    } else {
      bytes.spans.push_back({bytesAt(message.get()), sizeof(MessageBase)});
    }
    bytes.ends.push_back(bytes.spans.size());
  }
  return bytes;
}

// The sum of the span's bytes, sixteen at a time (the last sixteen overlapping the ones before
// where the size is not a multiple): every byte read at the memory's pace.
inline uint64_t readSpan(const Span& span) {
  uint64_t total = 0;
  size_t i = 0;
#if defined(__x86_64__)
  if (span.size >= 16) {
    __m128i sum = _mm_setzero_si128();
    for (; i + 16 <= span.size; i += 16) {
      sum = _mm_add_epi64(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(span.begin + i)));
    }
    if (i < span.size) {
      sum = _mm_add_epi64(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(span.begin + span.size - 16)));
    }
    sum = _mm_add_epi64(sum, _mm_unpackhi_epi64(sum, sum));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(sum));
  }
#endif
  for (; i + 8 <= span.size; i += 8) {
    uint64_t word;
    std::memcpy(&word, span.begin + i, sizeof word);
    total += word;
  }
  for (; i < span.size; ++i) total += span.begin[i];
  return total;
}

// The limit of the lines: per message, its bytes read and its line's bytes copied into the
// reused buffer; the sum and the length keep the work from being dropped.
size_t readAndCopyPass(const MessageBytes& messages, const Lines& lines, TextLine& out) {
  size_t kept = 0;
  size_t begin = 0;
  size_t span = 0;
  for (size_t i = 0; i < lines.ends.size(); ++i) {
    for (; span < messages.ends[i]; ++span) kept += readSpan(messages.spans[span]);
    out.clear();
    out.append(lines.bytes.data() + begin, lines.bytes.data() + lines.ends[i]);
    kept += out.size();
    begin = lines.ends[i];
  }
  return kept;
}

void BM_MessageLines(benchmark::State& state) {
  const auto mix = messageMix();
  const Lines lines = linesOf(mix);
  const MessageBytes messageBytes = bytesOf(mix);
  MessageTextFormatter formatter;
  TextLine out;
  // Warm: the buffer grows to the longest line once, as a writer's does.
  for (const auto& message : mix) {
    out.clear();
    formatter.format(*message, out);
  }
  writerbench::Tally tally;
  std::vector<double> copyOnlyRatios;
  size_t characters = 0;
  for (auto _ : state) {
    // The lines' pass follows the limit that read the same messages, and the copy alone follows
    // the lines' pass, so that each of the three meets the caches as the others left them.
    const double limitTook = writerbench::Tally::timed(
        [&] { benchmark::DoNotOptimize(readAndCopyPass(messageBytes, lines, out)); });
    const double took = tally.timedCounted([&] {
      for (const auto& message : mix) {
        out.clear();
        formatter.format(*message, out);
        characters += out.size();
      }
    });
    const double copyTook = writerbench::Tally::timed([&] { benchmark::DoNotOptimize(copyPass(lines, out)); });
    if (copyTook > 0) copyOnlyRatios.push_back(took / copyTook);
    tally.addPass(limitTook, took);
    state.SetIterationTime(took);
  }
  benchmark::DoNotOptimize(characters);
  state.counters["ratio_copy_only"] = writerbench::medianOf(copyOnlyRatios);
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
  // What the column pass allocates is counted in passes of its own ahead of the timing, so that
  // the counting's work (a counter read around each message, a look at every text) is not timed
  // as the pass's.
  constexpr int kCountedPasses = 2;
  uint64_t columns = 0;
  uint64_t allocations = 0;
  uint64_t extra = 0;
  for (int pass = 0; pass < kCountedPasses; ++pass) {
    for (const auto& message : mix) {
      const uint64_t before = benchsupport::allocations();
      std::unique_ptr<KeyValueList> list = MessageColumnFormatter::columnize(*message, zone);
      const uint64_t madeNow = benchsupport::allocations() - before;
      allocations += madeNow;
      if (!list) {
        extra += madeNow;
        continue;
      }
      columns += list->size();
      // The list, its storage and the heap texts in it are what the host is handed; anything
      // more is a temporary. Counted per message, so that no message's surplus hides behind
      // another's short count.
      uint64_t texts = 1 + (list->capacity() > 0 ? 1 : 0);
      for (const auto& pair : *list) texts += (onHeap(pair.first) ? 1 : 0) + (onHeap(pair.second) ? 1 : 0);
      extra += madeNow > texts ? madeNow - texts : 0;
    }
  }
  writerbench::Tally tally;
  for (auto _ : state) {
    const double limitTook = writerbench::Tally::timed([&] {
      for (const auto& list : made) {
        if (!list) continue;
        auto copy = std::make_unique<KeyValueList>(*list);
        benchmark::DoNotOptimize(copy.get());
      }
    });
    const auto middle = writerbench::Clock::now();
    for (const auto& message : mix) {
      std::unique_ptr<KeyValueList> list = MessageColumnFormatter::columnize(*message, zone);
      benchmark::DoNotOptimize(list.get());
    }
    const double took = writerbench::secondsSince(middle);
    tally.addPass(limitTook, took);
    state.SetIterationTime(took);
  }
  const double lines = static_cast<double>(state.iterations()) * static_cast<double>(mix.size());
  const double countedLines = static_cast<double>(kCountedPasses) * static_cast<double>(mix.size());
  const double perColumn = columns > 0 ? 1.0 / static_cast<double>(columns) : 0;
  state.counters["columns_per_message"] = countedLines > 0 ? static_cast<double>(columns) / countedLines : 0;
  state.counters["allocs_per_column"] = static_cast<double>(allocations) * perColumn;
  // What the column pass allocates besides the list, its storage and its heap texts.
  state.counters["extra_allocs_per_column"] = static_cast<double>(extra) * perColumn;
  tally.report(state, lines, kColumnTarget, nullptr);
}
BENCHMARK(BM_MessageColumns)->UseManualTime()->MinTime(1.0);

}  // namespace

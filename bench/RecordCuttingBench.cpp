// Throughput of cutting a received byte stream into records and messages, fed in
// receive-sized pieces through the bus client's receive buffer:
// - a CAN trace stream (CAN and CAN FD frames, changing time stamps, a few other records),
//   cut into raw records and into messages; the limit beside it is a plain bounds-checked
//   cutter on the same bytes in the same pieces (receive into an array, read the length word,
//   check the bounds, hand out the record);
// - protocol answers inside router messages (the bus link's everyday traffic) and large
//   records, cut into messages.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "communication/bus/TraceMessageBuffer.h"
#include "messages/buslevel/BusLoadMessage.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/system/RouterMessage.h"
#include "messages/system/SystemMessage.h"


namespace {

constexpr double kTargetRatio = 3.0;

std::vector<uint8_t> routerStream(size_t textSize, size_t count) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) {
    RouterMessage router("ClientHandler", "bench",
                         std::make_unique<SystemMessage>(0, std::string(textSize, char('a' + i % 26)), i), 0);
    router.serialize(bytes, true, true);
  }
  return bytes;
}

// A trace as a logger streams it: mostly CAN frames of every length and format, now and then
// a CAN FD frame, a bus load record or a system message; time stamps move on by varying steps.
std::vector<uint8_t> canStream(size_t count) {
  std::vector<uint8_t> bytes;
  uint64_t timeStamp = 1700000000000000ull;
  uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  static const uint8_t fdLengths[] = {12, 16, 20, 24, 32, 48, 64};
  uint8_t data[64];
  for (size_t i = 0; i < count; ++i) {
    timeStamp += 20 + next() % 5000;
    const uint32_t pick = next() % 100;
    if (pick < 2) {
      SystemMessage(0, "bus " + std::to_string(next() % 8) + " state change", timeStamp).serialize(bytes, true, true);
    } else if (pick < 4) {
      BusLoadMessage(timeStamp, 0, static_cast<uint8_t>(next() % 4), static_cast<uint8_t>(next() % 101))
          .serialize(bytes, true, true);
    } else {
      const bool fd = pick < 24;
      const bool extended = next() % 3 == 0;
      const uint8_t length = fd ? fdLengths[next() % 7] : static_cast<uint8_t>(next() % 9);
      for (uint8_t k = 0; k < length; ++k) data[k] = static_cast<uint8_t>(next());
      const int32_t format = fd ? (extended ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD)
                                : (extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD);
      const uint32_t id = extended ? next() % 0x20000000u : next() % 0x800u;
      CANExtTraceMessage(timeStamp, static_cast<uint8_t>(next() % 4), next() % 8 == 0 ? CAN_FRAME_TX : CAN_FRAME_RX,
                         0, format, length, id, data)
          .serialize(bytes, true, true);
    }
  }
  return bytes;
}

// The limit: receive each piece behind the unread bytes of one array, then cut what is
// complete (sync word, length word, bounds) and hand out each record; the unread rest moves to
// the front when the array's end is reached. Returns the record count; adds up the record
// sizes so that nothing is optimised away.
struct PlainCutter {
  explicit PlainCutter(size_t capacity) : array(capacity) {}

  // Takes as many of the bytes as fit and returns that count.
  size_t feed(const uint8_t* bytes, size_t count, size_t& records, size_t& recordBytes) {
    if (start == end) start = end = 0;
    if (end == array.size()) {
      std::memmove(array.data(), array.data() + start, end - start);
      end -= start;
      start = 0;
    }
    count = std::min(count, array.size() - end);
    std::memcpy(array.data() + end, bytes, count);
    end += count;
    while (end - start >= 4) {
      const uint8_t* at = array.data() + start;
      if (at[0] != 0x55 || at[1] != 0xAA) std::abort();
      const size_t length = (size_t{at[2]} << 8) | at[3];
      if (end - start < 4 + length) break;
      std::span<const uint8_t> record(at + 2, 2 + length);
      benchmark::DoNotOptimize(record.data());
      recordBytes += record.size();
      ++records;
      start += 4 + length;
    }
    return count;
  }

  std::vector<uint8_t> array;
  size_t start = 0;
  size_t end = 0;
};

size_t plainCut(PlainCutter& cutter, const std::vector<uint8_t>& bytes, size_t piece, size_t& recordBytes) {
  size_t records = 0;
  for (size_t at = 0; at < bytes.size();)
    at += cutter.feed(bytes.data() + at, std::min(piece, bytes.size() - at), records, recordBytes);
  return records;
}

// Bytes per second of the plain cutter on the stream: the best of a few runs of about 50 ms.
double plainCutRate(const std::vector<uint8_t>& bytes, size_t piece) {
  PlainCutter cutter(TraceMessageBuffer::kLargestRecordSize);
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    size_t passes = 0, recordBytes = 0;
    const auto begin = std::chrono::steady_clock::now();
    std::chrono::duration<double> elapsed{};
    do {
      plainCut(cutter, bytes, piece, recordBytes);
      ++passes;
      elapsed = std::chrono::steady_clock::now() - begin;
    } while (elapsed.count() < 0.05);
    benchmark::DoNotOptimize(recordBytes);
    best = std::max(best, static_cast<double>(passes * bytes.size()) / elapsed.count());
  }
  return best;
}

// Records cut from a CAN trace, handed out in place.
void BM_CutCanRecords(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = canStream(200000);
  const size_t piece = static_cast<size_t>(state.range(0));
  // Both cutters must agree on what they cut before either is timed.
  size_t plainBytes = 0;
  PlainCutter check(TraceMessageBuffer::kLargestRecordSize);
  const size_t plainRecords = plainCut(check, bytes, piece, plainBytes);

  TraceMessageBuffer buffer(-1, TraceMessageBuffer::kLargestRecordSize, nullptr);
  size_t records = 0, recordBytes = 0;
  uint64_t allocated = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    records = recordBytes = 0;
    const uint64_t before = benchsupport::allocations();
    for (size_t at = 0; at < bytes.size();) {
      at += buffer.append(bytes.data() + at, std::min(piece, bytes.size() - at));
      for (std::span<const uint8_t> record = buffer.getNextRecord(); !record.empty();
           record = buffer.getNextRecord()) {
        benchmark::DoNotOptimize(record.data());
        recordBytes += record.size();
        ++records;
      }
    }
    allocated += benchsupport::allocations() - before;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
  if (records != plainRecords || recordBytes != plainBytes) {
    state.SkipWithError("the buffer and the plain cutter cut different records");
    return;
  }
  const double processed = static_cast<double>(state.iterations() * bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["records"] =
      benchmark::Counter(static_cast<double>(records * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs_per_item"] = static_cast<double>(allocated) / static_cast<double>(records * state.iterations());
  benchsupport::reportLimit(state, plainCutRate(bytes, piece), processed / elapsed.count(), kTargetRatio);
}
BENCHMARK(BM_CutCanRecords)->Arg(1460)->Arg(65536);

void cutMessages(benchmark::State& state, const std::vector<uint8_t>& bytes, size_t piece) {
  registerAllMessageFactories();
  TraceMessageBuffer buffer(-1, TraceMessageBuffer::kLargestRecordSize, nullptr);
  size_t messages = 0;
  uint64_t allocated = 0;
  for (auto _ : state) {
    const uint64_t before = benchsupport::allocations();
    size_t at = 0;
    while (at < bytes.size()) {
      at += buffer.append(bytes.data() + at, std::min(piece, bytes.size() - at));
      while (auto message = buffer.getNextMessage()) {
        benchmark::DoNotOptimize(message.get());
        ++messages;
      }
    }
    allocated += benchsupport::allocations() - before;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["messages"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
  state.counters["allocs_per_item"] = messages ? static_cast<double>(allocated) / static_cast<double>(messages) : 0;
}

// The same CAN trace turned into messages: the factory's decoding and allocation come on top
// of the cutting, so the plain cutter is shown for comparison only.
void BM_CutCanMessages(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = canStream(200000);
  const auto begin = std::chrono::steady_clock::now();
  cutMessages(state, bytes, static_cast<size_t>(state.range(0)));
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
  benchsupport::reportLimit(state, plainCutRate(bytes, static_cast<size_t>(state.range(0))),
                            static_cast<double>(state.iterations() * bytes.size()) / elapsed.count());
}
BENCHMARK(BM_CutCanMessages)->Arg(1460);

// The factory alone on the same records, already cut: what turning a record into a message
// costs whoever cuts it, so the floor under BM_CutCanMessages.
void BM_DecodeCanRecords(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = canStream(200000);
  registerAllMessageFactories();
  std::vector<std::span<const uint8_t>> records;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const size_t length = (size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    records.emplace_back(bytes.data() + at + 2, 2 + length);
    at += 4 + length;
  }
  for (auto _ : state)
    for (std::span<const uint8_t> record : records) {
      std::unique_ptr<MessageBase> message = createMessage(record.data(), record.size());
      benchmark::DoNotOptimize(message.get());
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.size()));
}
BENCHMARK(BM_DecodeCanRecords);

void BM_CutSmallRecords(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = routerStream(48, 4096);
  cutMessages(state, bytes, static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_CutSmallRecords)->Arg(1460)->Arg(65536);

void BM_CutLargeRecords(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = routerStream(60000, 64);
  cutMessages(state, bytes, static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_CutLargeRecords)->Arg(1460)->Arg(65536);

}  // namespace

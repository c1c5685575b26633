// Throughput of cutting a received byte stream into messages: a stream of protocol answers
// inside router messages (the bus link's everyday traffic) and of large records, fed in
// receive-sized pieces through the bus client's receive buffer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "communication/bus/TraceMessageBuffer.h"
#include "messages/MessageFactoryRegistration.h"
#include "messages/RouterMessage.h"
#include "messages/SystemMessage.h"

namespace {

std::vector<uint8_t> stream(size_t textSize, size_t count) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) {
    RouterMessage router("ClientHandler", "bench",
                         std::make_unique<SystemMessage>(0, std::string(textSize, char('a' + i % 26)), i), 0);
    router.serialize(bytes, true, true);
  }
  return bytes;
}

void cut(benchmark::State& state, const std::vector<uint8_t>& bytes, size_t piece) {
  registerAllMessageFactories();
  TraceMessageBuffer buffer(-1, TraceMessageBuffer::kLargestRecordSize, nullptr);
  size_t messages = 0;
  for (auto _ : state) {
    size_t at = 0;
    while (at < bytes.size()) {
      at += buffer.append(bytes.data() + at, std::min(piece, bytes.size() - at));
      while (auto message = buffer.getNextMessage()) {
        benchmark::DoNotOptimize(message.get());
        ++messages;
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["messages"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}

void BM_CutSmallRecords(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = stream(48, 4096);
  cut(state, bytes, static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_CutSmallRecords)->Arg(1460)->Arg(65536);

void BM_CutLargeRecords(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = stream(60000, 64);
  cut(state, bytes, static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_CutLargeRecords)->Arg(1460)->Arg(65536);

}  // namespace

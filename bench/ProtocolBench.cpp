// Logger protocol messages: requests built from values and serialised, and response records
// decoded through the registry into their classes, per message, with the heap allocations each
// one costs (counter "allocs/msg").

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "messages/MessageFactory.h"
#include "protocol/ProtocolMessageFactories.h"
#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPRequestTemplates.h"

namespace {

std::atomic<uint64_t> allocations{0};

}  // namespace

// Every heap allocation of the process is counted; the benchmarks report the count per message.
// Kept out of line, so that the compiler pairs each new expression with these and not with
// the malloc and free inside them.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Q = QDPMessageBase;

void reportAllocations(benchmark::State& state, uint64_t before, size_t messagesPerIteration) {
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(messagesPerIteration);
  state.SetItemsProcessed(static_cast<int64_t>(messages));
  state.counters["allocs/msg"] =
      static_cast<double>(allocations.load(std::memory_order_relaxed) - before) / (messages > 0 ? messages : 1);
}

// The requests a client sends most: a time query, a time set, a file-size query by path, an
// event index and a firmware-update option list.
void BM_RequestSerialise(benchmark::State& state) {
  std::vector<uint8_t> record;
  record.reserve(512);
  const uint64_t before = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    SimpleMessageRequest<Q::QDPID_GETTIME> getTime;
    Simple1MessageRequest<Q::QDPID_SETTIME, uint64_t> setTime(1700000000);
    StringMessageRequest<Q::QDPID_GET_FILESIZE, 1> fileSize("/data/traces/2023-11-14/trace_0001.qdt");
    Simple2MessageRequest<Q::QDPID_SET_EVENT_INDEX, uint8_t, uint32_t> eventIndex(3, 42);
    SimpleVectorMessageRequest<Q::QDPID_FWUPDATE, uint8_t> update(std::vector<uint8_t>{1, 0, 30, 1});
    benchmark::DoNotOptimize(getTime.serialize(record, false, false));
    benchmark::DoNotOptimize(setTime.serialize(record, false, false));
    benchmark::DoNotOptimize(fileSize.serialize(record, false, false));
    benchmark::DoNotOptimize(eventIndex.serialize(record, false, false));
    benchmark::DoNotOptimize(update.serialize(record, false, false));
  }
  reportAllocations(state, before, 5);
}
BENCHMARK(BM_RequestSerialise);

std::vector<uint8_t> responseRecord(uint32_t id, uint8_t status, const std::vector<uint8_t>& payload) {
  QDPMessageResponse response(static_cast<Q::qdpMsgID_t>(id), status, payload.data(), payload.size());
  std::vector<uint8_t> record;
  response.serialize(record, false, false);
  return record;
}

// A mix of answers: a time, a file size, a version text, a text list, a progress report, an
// error and an identifier without a class.
std::vector<std::vector<uint8_t>> responseMix() {
  const std::string version = "5.0.4.1002 (2023-11-14)";
  std::vector<uint8_t> text{0x00, static_cast<uint8_t>(version.size())};
  text.insert(text.end(), version.begin(), version.end());
  return {
      responseRecord(0x05, QDPSTATUS_OK, {0, 0, 0, 0, 0x65, 0x53, 0xF1, 0x00}),
      responseRecord(0x41, QDPSTATUS_OK, {0x00, 0x10, 0x00, 0x00}),
      responseRecord(0x0C, QDPSTATUS_OK, text),
      responseRecord(0xA5, QDPSTATUS_OK, {0x00, 0x02, 0x00, 0x03, '1', '.', '2', 0x00, 0x03, '3', '.', '4'}),
      responseRecord(0x0D, QDPSTATUS_PROGRESS, {0x2A, 0x07, 'c', 'o', 'p', 'y', 'i', 'n', 'g'}),
      responseRecord(0x41, QDPSTATUS_ERROR, {0x0C, 0x02, 'n', 'o'}),
      responseRecord(0xA7, QDPSTATUS_OK, {0x01, 0x02}),
  };
}

void BM_ResponseDecode(benchmark::State& state) {
  registerProtocolMessageFactories();
  const std::vector<std::vector<uint8_t>> records = responseMix();
  const uint64_t before = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    for (const std::vector<uint8_t>& record : records) {
      std::unique_ptr<MessageBase> message = createMessage(record.data(), record.size());
      benchmark::DoNotOptimize(message.get());
    }
  }
  reportAllocations(state, before, records.size());
}
BENCHMARK(BM_ResponseDecode);

}  // namespace

// Per-record cost of the raw record holder's channel key and time stamp, and of decoding a
// record through the factory registry.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "messages/BigEndian.h"
#include "messages/MessageArray.h"
#include "messages/MessageFactory.h"
#include "messages/MessageFactoryRegistration.h"
#include "messages/MessageIds.h"

namespace {

std::vector<uint8_t> record(uint16_t id, uint64_t t, std::vector<uint8_t> payload) {
  std::vector<uint8_t> r(14 + payload.size());
  writeUInt16BE(r.data(), static_cast<uint16_t>(12 + payload.size()));
  writeUInt16BE(r.data() + 2, id);
  writeUInt64BE(r.data() + 6, t);
  std::copy(payload.begin(), payload.end(), r.begin() + 14);
  return r;
}

// A mix of the record kinds a trace holds, so branch prediction sees a realistic stream.
std::vector<MessageArray> rawMix() {
  std::vector<MessageArray> held;
  const uint16_t ids[] = {MSGID_CAN_EXT, MSGID_ETHERNET_RX, MSGID_LIN,   MSGID_FLEXRAY_EXT,
                          MSGID_XCP,     MSGID_MOST150,     MSGID_ANALOG, MSGID_MARKER};
  for (int i = 0; i < 1024; ++i) {
    const std::vector<uint8_t> r = record(ids[i % 8], 1700000000000000ull + i, std::vector<uint8_t>(24, uint8_t(i)));
    held.emplace_back(r.data(), r.size());
    held.back().setModuleIndex(static_cast<uint32_t>(i % 3));
  }
  return held;
}

void BM_MessageArrayChannelKey(benchmark::State& state) {
  const std::vector<MessageArray> held = rawMix();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(held[i++ % held.size()].getChannelKey());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageArrayChannelKey);

void BM_MessageArrayTimeStamp(benchmark::State& state) {
  const std::vector<MessageArray> held = rawMix();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(held[i++ % held.size()].getTimeStamp());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageArrayTimeStamp);

void BM_MessageArrayCopy(benchmark::State& state) {
  const std::vector<uint8_t> r = record(MSGID_CAN_EXT, 1, std::vector<uint8_t>(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    MessageArray a(r.data(), r.size());
    benchmark::DoNotOptimize(a.getData());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(r.size()));
}
BENCHMARK(BM_MessageArrayCopy)->Arg(16)->Arg(1500);

// createMessage per record for what the registry holds: a header-only record, a text record,
// and an unknown ID that becomes an InvalidMessage.
void BM_CreateMessage(benchmark::State& state, uint16_t id, size_t payload) {
  registerAllMessageFactories();
  const std::vector<uint8_t> r = record(id, 1700000000000000ull, std::vector<uint8_t>(payload, 'x'));
  for (auto _ : state) {
    std::unique_ptr<MessageBase> m = createMessage(r.data(), r.size());
    benchmark::DoNotOptimize(m.get());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_CreateMessage, header_only, MSGID_STARTUP, 0);
BENCHMARK_CAPTURE(BM_CreateMessage, text_32, MSGID_TIMEZONE, 32);
BENCHMARK_CAPTURE(BM_CreateMessage, invalid_64, uint16_t{0x2A}, 64);

}  // namespace

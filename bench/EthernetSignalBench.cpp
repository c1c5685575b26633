// Ethernet signal decoding over 200,000 captured frames of 480 flows (UDP and TCP, tagged and
// untagged, plain payloads, IPDUs and SOME/IP messages; a third reach no signal), beside the
// least any decoder of them does: the same header analysis and one bounds-checked 8-byte read
// of each frame's payload.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "config/ConfigConsoleLog.h"
#include "filter/signals/EthernetSignal.h"

namespace EthernetSignalBench {

constexpr size_t kFrames = 200000;
constexpr uint8_t kChannel = 1;
// Beyond the limit's work each frame takes one look-up of its headers in a hash map and
// on average 1.4 signal writes, most of them after a walk over IPDUs or SOME/IP messages.
constexpr double kTarget = 6.0;
constexpr uint16_t kServicePorts[] = {30490, 30491, 30501, 42000, 13400, 80, 5353, 30502};

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, static_cast<uint16_t>(v >> 16));
  put16(b, static_cast<uint16_t>(v));
}

// Flow f: its addresses, ports, protocol, tag and what its payload carries.
Bytes makeFrame(unsigned flow, unsigned serial) {
  const uint16_t dport = kServicePorts[flow % 8];
  const bool tcp = flow % 5 == 4;
  const bool tagged = flow % 3 == 0;
  Bytes f{0x02, 0, 0, 0, 0, static_cast<uint8_t>(flow % 7), 0x02, 0, 0, 0, 1, static_cast<uint8_t>(flow % 11)};
  if (tagged) {
    put16(f, 0x8100);
    put16(f, static_cast<uint16_t>(flow % 4 + 1));
  }
  put16(f, 0x0800);
  Bytes payload;
  switch (flow % 4) {
    case 0:  // plain values
      for (unsigned i = 0; i < 24; ++i) payload.push_back(static_cast<uint8_t>(serial * 7 + i));
      break;
    case 1:  // three IPDUs
      for (uint32_t id = 1; id <= 3; ++id) {
        put32(payload, id + flow % 3);
        put32(payload, 8);
        for (unsigned i = 0; i < 8; ++i) payload.push_back(static_cast<uint8_t>(serial + id * i));
      }
      break;
    default:  // two SOME/IP messages
      for (uint16_t method = 1; method <= 2; ++method) {
        put16(payload, static_cast<uint16_t>(0x1000 + flow % 6));
        put16(payload, method);
        put32(payload, 8 + 8);
        put32(payload, 0x00010001);
        put32(payload, 0x01010200);
        for (unsigned i = 0; i < 8; ++i) payload.push_back(static_cast<uint8_t>(serial ^ (method * i)));
      }
      break;
  }
  const size_t transport = tcp ? 20 : 8;
  // IPv4 header.
  f.push_back(0x45);
  f.push_back(0);
  put16(f, static_cast<uint16_t>(20 + transport + payload.size()));
  put32(f, 0);
  f.push_back(64);
  f.push_back(tcp ? 6 : 17);
  put16(f, 0);
  put32(f, 0xC0A80000u | (flow % 13));
  put32(f, 0xC0A80100u | (flow % 9));
  put16(f, static_cast<uint16_t>(40000 + flow));
  put16(f, dport);
  if (tcp) {
    put32(f, serial);
    put32(f, 0);
    f.push_back(0x50);
    f.push_back(0x18);
    put16(f, 0xFFFF);
    put32(f, 0);
  } else {
    put16(f, static_cast<uint16_t>(8 + payload.size()));
    put16(f, 0);
  }
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

struct Setup {
  signalRegistry_t registry;
  std::vector<std::unique_ptr<EthernetSignal>> signals;
  std::vector<Bytes> frames;

  Setup() {
    ConfigConsoleLog::setSink([](bool, const std::string&) {});
    // Signals on five of the eight service ports: the flows to the other three reach none.
    for (unsigned i = 0; i < 40; ++i) {
      ethernetSignalDef_t def;
      def.instance = "eth" + std::to_string(i);
      def.channel = kChannel;
      def.bits = static_cast<uint8_t>(i % 3 == 0 ? 16 : 8);
      def.endian = i % 4 == 0;
      def.scale = 1;
      ethernetPosition_t p;
      p.destinationPort = kServicePorts[i % 5];
      p.ethSignalType = static_cast<uint8_t>(i % 4 == 0 ? 0 : i % 4 == 1 ? 1 : 3);
      p.startBit = static_cast<uint16_t>(def.endian ? 8 * (i % 6) + 7 : 8 * (i % 6));
      p.pduId = 1 + i % 4;
      p.serviceId = 0x1000 + i % 6;
      p.methodEventId = 1 + i % 2;
      if (i % 7 == 0) p.vlan = true;
      def.positions = {p};
      signals.push_back(std::make_unique<EthernetSignal>(def, false, &registry));
    }
    frames.reserve(kFrames);
    for (size_t n = 0; n < kFrames; ++n) frames.push_back(makeFrame(static_cast<unsigned>((n * 7919) % 480), static_cast<unsigned>(n)));
  }
};

// Analysis of the headers and one 8-byte read behind them, where the frame holds it.
uint64_t plainDecode(const std::vector<Bytes>& frames) {
  uint64_t sum = 0;
  for (const Bytes& f : frames) {
    EthernetFrameInfo info;
    if (!EthernetFrameInfo::parse(f.data(), f.size(), info)) continue;
    if (info.offset + 8 > f.size()) continue;
    uint64_t v;
    std::memcpy(&v, f.data() + info.offset, 8);
    sum += v;
  }
  return sum;
}

void BM_EthernetSignalDecode(benchmark::State& state) {
  static Setup* const setup = new Setup;
  std::vector<uint64_t> ids;
  ids.reserve(64);
  double seconds = 0;
  double limitSeconds = 0;
  size_t written = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(plainDecode(setup->frames));
    limitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    written = 0;
    const uint64_t before = benchsupport::allocations();
    start = std::chrono::steady_clock::now();
    for (const Bytes& f : setup->frames) {
      EthernetSignal::decode(kChannel, f.data(), f.size(), 1, ids, &setup->registry);
      written += ids.size();
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    allocations += benchsupport::allocations() - before;
    seconds += took;
    state.SetIterationTime(took);
  }
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["values_per_frame"] = static_cast<double>(written) / kFrames;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  benchsupport::reportLimit(state, limitSeconds > 0 ? frames / limitSeconds : 0, seconds > 0 ? frames / seconds : 0,
                            kTarget);
}
BENCHMARK(BM_EthernetSignalDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace EthernetSignalBench

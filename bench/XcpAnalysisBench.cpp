// A whole XCP device analysis (CONNECT, GET_STATUS, GET_DAQ_PROCESSOR_INFO, 64 times
// GET_DAQ_EVENT_INFO, DISCONNECT) against a slave that answers at once, beside the same number of
// plain UDP request/response round trips to the same slave socket.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "ccpxcp/analysis/XCPDeviceInfoReader.h"
#include "device/base/UdpSocket.h"

namespace {

constexpr uint16_t kEventChannels = 64;
constexpr int kExchanges = 3 + kEventChannels + 1;
constexpr double kAnalysisTarget = 1.5;

// An XCP slave on a thread of its own that answers every request at once: positive responses
// of the XCP-on-Ethernet frame (LEN and CTR little-endian, then the packet) with the values the
// analysis is configured with, so that nothing differs.
class ImmediateSlave {
 public:
  ImmediateSlave() : socket_("127.0.0.1", 0), thread_([this] { serve(); }) {}
  ~ImmediateSlave() {
    stop_ = true;
    thread_.join();
  }
  uint16_t port() const { return socket_.localPort(); }

 private:
  void serve() {
    uint8_t request[256];
    uint16_t ctr = 0;
    while (!stop_) {
      if (!socket_.waitReadable(std::chrono::milliseconds(50))) continue;
      UdpSocket::Received got;
      if (!socket_.receive(request, sizeof request, got) || got.size < 5) continue;
      std::vector<uint8_t> packet;
      switch (request[4]) {
        case 0xFF: packet = {0xFF, 0x15, 0x00, 0xFF, 0xE0, 0x04, 0x01, 0x01}; break;
        case 0xFD: packet = {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}; break;
        case 0xDA: packet = {0xFF, 0x01, 0x00, 0x00, kEventChannels, 0x00, 0x00, 0xC0}; break;
        case 0xD7: packet = {0xFF, 0x04, 0x01, 0x00, 0x0A, 0x06, 0x00}; break;
        default: packet = {0xFF}; break;
      }
      std::vector<uint8_t> frame = {static_cast<uint8_t>(packet.size()), 0, static_cast<uint8_t>(ctr),
                                    static_cast<uint8_t>(ctr >> 8)};
      ++ctr;
      frame.insert(frame.end(), packet.begin(), packet.end());
      socket_.sendTo(got.sender, got.senderPort, frame.data(), frame.size());
    }
  }

  UdpSocket socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

XCPDeviceInfo configuredDevice() {
  XCPDeviceInfo d;
  d.addressGranularity = 1;
  d.maxCto = 255;
  d.maxDto = 1248;
  d.protocolVersion = 1;
  d.transportVersion = 1;
  d.daqConfigType = 1;
  d.maxEventChannel = kEventChannels;
  d.identificationFieldType = 3;
  d.isByteOrderLE = true;
  return d;
}

// The same number of request/response round trips on a plain socket: send, wait, receive.
double rawRoundTripSeconds(UdpSocket& master, uint16_t slavePort) {
  const uint8_t request[] = {0x04, 0x00, 0x00, 0x00, 0xD7, 0x00, 0x01, 0x00};
  uint8_t answer[1024];
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kExchanges; ++i) {
    master.sendTo("127.0.0.1", slavePort, request, sizeof request);
    UdpSocket::Received got;
    while (!(master.waitReadable(std::chrono::seconds(2)) && master.receive(answer, sizeof answer, got))) {
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_XcpDeviceAnalysis(benchmark::State& state) {
  ImmediateSlave slave;
  UdpSocket master("", 0);
  XCPDeviceInfoReader reader("127.0.0.1", slave.port(), 0);
  reader.setOutputLevel(0);
  double seconds = 0;
  double rawSeconds = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double raw = rawRoundTripSeconds(master, slave.port());
    reader.setXCPDeviceInfo(configuredDevice());
    const auto start = std::chrono::steady_clock::now();
    const bool done = reader.analyzeDevice();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done || reader.hasWarnings() || reader.hasErrors()) state.SkipWithError("the analysis did not run clean");
    state.SetIterationTime(took);
    seconds += took;
    rawSeconds += raw;
    ratios.push_back(took / raw);
  }
  const double exchanges = static_cast<double>(state.iterations()) * kExchanges;
  state.counters["exchanges"] = kExchanges;
  state.counters["median_ratio"] = benchsupport::medianOf(ratios);
  benchsupport::reportLimit(state, rawSeconds > 0 ? exchanges / rawSeconds : 0, seconds > 0 ? exchanges / seconds : 0,
                            kAnalysisTarget);
}
BENCHMARK(BM_XcpDeviceAnalysis)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

}  // namespace

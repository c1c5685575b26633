// One logger request through the client object (the XCP-on-CAN device analysis: client lock,
// the first member of the session, its communication object, the round trip to the simulated
// logger) beside the limit measured in the same run: the same request on the same connection
// through the communication object alone, the two taking turns. An iteration is one of each.
// The goal is at most 1.2 times the limit plus 50 us (counters client_us, communication_us,
// goal_us, within_goal).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "client/KRNXClient.h"
#include "client/LibraryStartup.h"
#include "client/base/LibraryTempFolder.h"
#include "communication/ftp/FtpAccount.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "protocol/XCPDeviceInfo.h"
#include "simlogger/SimLoggerWithFtp.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string text16(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  const auto put = [&hex](uint8_t b) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  };
  put(static_cast<uint8_t>(text.size() >> 8));
  put(static_cast<uint8_t>(text.size()));
  for (char c : text) put(static_cast<uint8_t>(c));
  return hex;
}

// A logger that answers what a connecting member asks (mainboard number, versions, serial
// numbers, no password file) and the device analysis: its sixteen values and two texts.
std::string script() {
  return "default error 1 not available\n"
         "request 0x4c ok 00 00\n"
         "request 0x40 ok " + text16("26") + "\n" +
         "request 0x0c ok " + text16("mb SN=26;System SW=4.2.0.901;mb Description=qVLito Mainboard") + "\n" +
         "request 0x3d ok " + text16("SN-26") + text16("") + "\n" +
         "request 0x50 ok 000420021001020030004005010305" "16" + text16("analysis report") +
         text16("no warnings") + "\n";
}

XCPDeviceInfo device() {
  XCPDeviceInfo info;
  info.canChannel = 2;
  info.canIdMaster = 0x7E0;
  info.canIdSlave = 0x7E8;
  info.isByteOrderLE = true;
  return info;
}

// The simulated logger with its FTP server, and a client connected to it.
struct Rig {
  Rig() : sim(script()) {
    static const bool started = (libraryStartup(), true);
    (void)started;
    LibraryTempFolder::set(benchsupport::scratchFolder("client_request_bench").string() + "/");
    setLoggerFtpAccount({testsupport::FtpTestServer::kUser, testsupport::FtpTestServer::kPassword});
    // The member asks discovery nothing: the record below is all there is.
    QLXMember::setDiscoveryLookup([](const std::string&, uint16_t) { return std::optional<LoggerConnectionInfo>(); });
    client = KRNXClient::create("Bench");
    LoggerConnectionInfo info;
    info.ipAddress = "127.0.0.1";
    info.tcpPort = sim.logger().port();
    info.ftpPort = sim.ftp().port();
    info.mainboardNumber = "26";
    record = info;
    plain = record.toOnlineLoggerInfo();
    client->setDevice(&plain);
    if (client->connectLoggerKA(0) != 1) throw std::runtime_error("the client did not connect");
  }
  ~Rig() { client->release(); }

  KRNXLoggerCommunication& communication() { return client->session().members()->first()->getLoggerCommunication(); }

  simlogger::SimLoggerWithFtp sim;
  LoggerConnectionInfo record;
  OnlineLoggerInfo plain{};
  KRNXClient* client = nullptr;
};

void BM_ClientRequestBesideCommunication(benchmark::State& state) {
  std::optional<Rig> rig;
  try {
    rig.emplace();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const XCPDeviceInfo request = device();
  ccp_xcp::XCPEventChannelList channels;
  std::string text1;
  std::string text2;
  KRNXLoggerCommunication& communication = rig->communication();

  for (int i = 0; i < 100; ++i) {
    XCPDeviceInfo copy = request;
    communication.makeXcpOnCanOnlineAnalysis(copy, channels, text1, text2);
    rig->client->makeXcpOnCanDeviceAnalysis(&request);
  }
  // The limit, in the same run: the same request through the communication object alone,
  // alternating with the client's, so that both meet the same load of the machine.
  int64_t failures = 0;
  Clock::duration throughClient{};
  Clock::duration throughCommunication{};
  for (auto _ : state) {
    const auto before = Clock::now();
    if (rig->client->makeXcpOnCanDeviceAnalysis(&request) != 1) ++failures;
    const auto between = Clock::now();
    XCPDeviceInfo copy = request;
    if (!communication.makeXcpOnCanOnlineAnalysis(copy, channels, text1, text2)) ++failures;
    const auto after = Clock::now();
    throughClient += between - before;
    throughCommunication += after - between;
  }
  const auto rounds = static_cast<double>(state.iterations());
  const double clientSeconds = std::chrono::duration<double>(throughClient).count() / rounds;
  const double communicationSeconds = std::chrono::duration<double>(throughCommunication).count() / rounds;
  const double goalSeconds = 1.2 * communicationSeconds + 50e-6;
  state.SetItemsProcessed(state.iterations());
  state.counters["client_us"] = clientSeconds * 1e6;
  state.counters["communication_us"] = communicationSeconds * 1e6;
  state.counters["goal_us"] = goalSeconds * 1e6;
  state.counters["within_goal"] = clientSeconds <= goalSeconds ? 1 : 0;
  state.counters["failures"] = static_cast<double>(failures);
  benchsupport::reportLimit(state, 1 / communicationSeconds, 1 / clientSeconds, goalSeconds / communicationSeconds);
}
BENCHMARK(BM_ClientRequestBesideCommunication)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

/*
 * Gives discovery tests a closed setting: settings that stay on loopback, a simulated logger
 * process driven by text commands, a listener that records events as text and a clock moved by
 * hand. The simulator's UDP side is switched on while SimDiscoveryPeer is constructed, so its port
 * can go straight into loopbackSettings. What happened is read back as plain strings, either from
 * the simulator's output lines or from the recorded events.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/base/LoggerConnectionInfo.h"
#include "common/ClientLogHandler.h"
#include "device/base/DiscoverySettings.h"
#include "device/base/LoggerDetectorListener.h"
#include "platform/Clock.h"
#include "simlogger/SimLoggerProcess.h"
#include "support/CapturedLines.h"
#include "support/LogCapture.h"

namespace disctest {

// Discovery confined to loopback: the one adapter 127.0.0.1/8 (broadcast 127.255.255.255), the
// pings to the simulated logger's port, a private gateway listener on a free port.
inline DiscoverySettings loopbackSettings(uint16_t pingPort) {
  DiscoverySettings settings;
  settings.primaryPort = pingPort;
  settings.secondaryPort = pingPort;
  settings.internalNetworkPorts = {pingPort};
  settings.terminalPorts = {pingPort};
  settings.gatewayPort = 0;
  settings.interfaces = [] { return std::vector<LocalInterface>{{"127.0.0.1", "255.0.0.0"}}; };
  return settings;
}

// A freshly made entry: what look-ups give when no logger answered.
inline bool isDefaultEntry(const LoggerConnectionInfo& e) {
  // Eight fields decide; serialNumber, status and the remaining ones are not looked at.
  const LoggerConnectionInfo d;
  return e.ipAddress == d.ipAddress && e.name == d.name && e.mainboardNumber == d.mainboardNumber &&
         e.deviceType == d.deviceType && e.qlxNetworkId == d.qlxNetworkId && e.tcpPort == d.tcpPort &&
         e.eth0Address == d.eth0Address && e.firmwareVersion == d.firmwareVersion;
}

// The simulated logger with its discovery side listening.
class SimDiscoveryPeer {
 public:
  SimDiscoveryPeer() {
    // A constructor cannot use ASSERT, so a refusal is thrown and GoogleTest reports it as a
    // failure of the test. The port is looked up only after the command.
    if (!sim_.command("udp listen")) throw std::runtime_error("simulated logger refused udp listen");
    port_ = portOf("discovery");
  }
  simlogger::SimLoggerProcess& sim() { return sim_; }
  uint16_t port() const { return port_; }
  bool command(const std::string& line) { return sim_.command(line); }
  // The loop runs on after a match, so the latest report wins: "UDPPORT discovery 40123" gives
  // 40123. Without a matching line the result is 0.
  uint16_t portOf(const std::string& kind) {
    const std::string prefix = "UDPPORT " + kind + " ";
    uint16_t port = 0;
    for (const std::string& line : sim_.lines())
      if (line.rfind(prefix, 0) == 0) port = static_cast<uint16_t>(std::stoul(line.substr(prefix.size())));
    return port;
  }
  size_t count(const std::string& prefix) {
    // One list is held, so that begin and end belong to the same container.
    const auto lines = sim_.lines();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }

 private:
  simlogger::SimLoggerProcess sim_;
  uint16_t port_ = 0;
};

// What a detector told its listener, one text per event ("detected 127.0.0.2", ...).
class RecordingListener : public LoggerDetectorListener {
 public:
  explicit RecordingListener(bool forget = true) : forget_(forget) {}
  void onLoggerDetected(LoggerConnectionInfo& logger) override { events.push_back("detected " + logger.ipAddress); }
  bool onLoggerDisappeared(LoggerConnectionInfo& logger) override {
    events.push_back("disappeared " + logger.ipAddress);
    // The answer handed back to the detector, the same for each disappearance and chosen at
    // construction.
    return forget_;
  }
  void onLoggerStateChanged(LoggerConnectionInfo& logger) override {
    events.push_back("changed " + logger.ipAddress + (logger.pingMissed ? " missed" : ""));
  }
  // Leaves the list empty, so the next call returns only newer events.
  std::vector<std::string> take() { return std::exchange(events, {}); }
  std::vector<std::string> events;

 private:
  bool forget_;
};

using testsupport::LogCapture;

// Steady time moved by the test; waits take the real time they ask for.
class ManualClock final : public platform::Clock {
 public:
  TimePoint now() const override { return TimePoint(std::chrono::nanoseconds(now_.load())); }
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  // Does not block: a sleeping caller moves the time forward itself.
  void sleepFor(Duration d) override { advance(d); }
  // Timeouts run in real time even while now() stands still.
  Duration toRealDuration(Duration d) const override { return d; }
  void advance(Duration d) { now_ += std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); }

 private:
  // Starts at 1000 seconds rather than zero, so subtracting a few seconds stays positive. Atomic,
  // as other threads may read it while the test advances it.
  std::atomic<int64_t> now_{1'000'000'000'000};
};

}  // namespace disctest

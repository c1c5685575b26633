#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/base/LoggerConnectionInfo.h"
#include "communication/ftp/FtpAccount.h"
#include "communication/ftp/FtpTimeouts.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "platform/Clock.h"
#include "simlogger/SimLoggerProcess.h"
#include "support/FtpTestServer.h"

// What the logger communication tests share: the connection record of a simulated logger on
// loopback and the wait for the requests it has received.
namespace loggertest {

inline LoggerConnectionInfo loggerAt(uint16_t busPort, uint16_t ftpPort = 21) {
  LoggerConnectionInfo info;
  info.ipAddress = "127.0.0.1";
  info.tcpPort = busPort;
  info.ftpPort = ftpPort;
  return info;
}

// The requests of the protocol ID the logger has received; waits until there are `count`.
inline std::vector<simlogger::ReceivedRecord> requestsFor(simlogger::SimLoggerProcess& logger, uint8_t id,
                                                          size_t count = 1) {
  return logger.waitForRecords(
      [id](const simlogger::ReceivedRecord& r) { return r.isRequest() && r.protocolId() == id; }, count);
}

// The name the connection announced in its INFO system message: the logger knows it by this
// name alone, so every router message on the connection carries it as its source.
inline std::string announcedName(simlogger::SimLoggerProcess& logger, int connection) {
  for (const simlogger::ReceivedRecord& r : logger.records()) {
    if (r.connection == connection && r.messageId() == 0x80 && r.systemType() == 0) return r.systemText();
  }
  return {};
}

// Steady (and system) time that passes only when the test moves it on, so that a time-out
// happens exactly when the test says and never because a loaded machine was slow. A blocking
// wait lasts at most a millisecond of real time, after which the waiter looks at the clock
// again; sleeps take no time at all.
class SteppedClock final : public platform::Clock {
 public:
  TimePoint now() const override { return start_ + Duration(offset_.load()); }
  std::chrono::system_clock::time_point systemNow() const override {
    return systemStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(Duration(offset_.load()));
  }
  void sleepFor(Duration) override {}
  Duration toRealDuration(Duration d) const override { return std::min<Duration>(d, std::chrono::milliseconds(1)); }
  void advance(Duration d) { offset_ += d.count(); }

 private:
  const TimePoint start_ = std::chrono::steady_clock::now();
  const std::chrono::system_clock::time_point systemStart_ = std::chrono::system_clock::now();
  std::atomic<Duration::rep> offset_{0};
};

// While it lives, the calling thread, and every thread made from it meanwhile, run on the one
// processor it ran on. Threads then take turns: a thread that another wakes mostly runs only
// once its waker has gone on, which a loaded machine does now and then, so that the races such
// a machine shows come out in a plain run too.
class OneProcessor {
 public:
  OneProcessor() {
    const int processor = ::sched_getcpu();
    if (processor < 0 || ::sched_getaffinity(0, sizeof previous_, &previous_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneProcessor() {
    if (pinned_) ::sched_setaffinity(0, sizeof previous_, &previous_);
  }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
  cpu_set_t previous_{};
  bool pinned_ = false;
};

// One script for a table of cases that would each start a logger of their own: the rules of
// all cases, per destination and request ID in case order, become the occurrences of one rule,
// so that one simulated logger serves the whole table (the n-th request of an ID meets the n-th
// case's answer for it). The cases' own rules must each have one occurrence.
inline std::string scriptOfCases(const std::vector<std::string>& scripts) {
  std::map<std::string, std::map<std::string, std::vector<std::string>>> rules;
  for (const std::string& script : scripts) {
    std::istringstream lines(script);
    std::string destination = "ClientHandler";
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string word;
      std::string id;
      words >> word;
      if (word == "destination") {
        words >> destination;
      } else if (word == "request") {
        words >> id;
        std::string rest;
        std::getline(words, rest);
        rules[destination][id].push_back(rest);
      }
    }
  }
  std::string combined;
  for (const auto& [destination, ids] : rules) {
    combined += "destination " + destination + "\n";
    for (const auto& [id, answers] : ids) {
      combined += "request " + id;
      for (size_t i = 0; i < answers.size(); ++i) combined += (i == 0 ? "" : " |") + answers[i];
      combined += "\n";
    }
  }
  return combined;
}

// The FTP test server's account as the loggers' login while it lives; the previous one after.
class TestFtpAccount {
 public:
  TestFtpAccount() : previous_(loggerFtpAccount()) {
    setLoggerFtpAccount({testsupport::FtpTestServer::kUser, testsupport::FtpTestServer::kPassword});
  }
  ~TestFtpAccount() { setLoggerFtpAccount(previous_); }
  TestFtpAccount(const TestFtpAccount&) = delete;
  TestFtpAccount& operator=(const TestFtpAccount&) = delete;

 private:
  FtpAccount previous_;
};

// For a test whose clock runs `factor` times faster for waits of its own (the minutes an update
// waits for restarts): the FTP client counts its time-outs on that clock too, and would give the
// test's FTP server a few milliseconds per answer, which a busy machine does not always keep.
// While this lives the FTP time-outs are `factor` times their defaults: as long in real time as
// the defaults are on the real clock. Made before the clients, which take the low-speed time
// when they are made.
class RealLengthFtpTimeouts {
 public:
  explicit RealLengthFtpTimeouts(int64_t factor) : previous_(ftpTimeouts()) {
    const FtpTimeouts defaults;
    setFtpTimeouts(FtpTimeouts{defaults.connectTimeOut * factor, defaults.ftpResponseTimeOut * factor,
                               defaults.lowSpeedTimeOut * factor});
  }
  ~RealLengthFtpTimeouts() { setFtpTimeouts(previous_); }
  RealLengthFtpTimeouts(const RealLengthFtpTimeouts&) = delete;
  RealLengthFtpTimeouts& operator=(const RealLengthFtpTimeouts&) = delete;

 private:
  FtpTimeouts previous_;
};

// Opens the whole connection, or only its FTP part, with the FTP test server's account lent
// for the call.
inline bool openWithTestAccount(KRNXLoggerCommunication& comm, const LoggerConnectionInfo& info) {
  const TestFtpAccount account;
  return comm.openConnection(info);
}
inline bool connectFtpWithTestAccount(KRNXLoggerCommunication& comm, const LoggerConnectionInfo& info) {
  const TestFtpAccount account;
  return comm.connectFTP(info);
}

// The two calls that open the bus link: the whole connection, or the bus alone under a new name.
struct BusLinkOpen {
  const char* name;
  bool (*open)(KRNXLoggerCommunication&, const LoggerConnectionInfo&);
};
inline const BusLinkOpen kBusLinkOpens[] = {
    {"openConnection", openWithTestAccount},
    {"connectQDPBus",
     [](KRNXLoggerCommunication& comm, const LoggerConnectionInfo& info) {
       return comm.connectQDPBus(info, comm.buildClientName());
     }},
};

}  // namespace loggertest

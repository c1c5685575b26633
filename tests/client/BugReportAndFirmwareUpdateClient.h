#pragma once

// A client connected to simulated loggers (one, or a cluster of 127.0.0.2-4), heard by a host of
// both listener kinds, for the tests of bug reports, deletion, firmware updates and marker
// counters.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"

namespace clienttest {

class ConnectedLoggers : public ClientTest {
 protected:
  // One spec: a single logger (setDevice); more: a cluster.
  void start(const std::vector<clustertest::LoggerSpec>& specs) {
    stop();
    loggers_.emplace(specs);
    client_.emplace();
    host_.emplace(**client_);
    plain_ = loggers_->plain();
    if (plain_.size() == 1) {
      client().setDevice(&plain_[0]);
    } else {
      const QLXClusterList cluster{static_cast<uint8_t>(plain_.size()), plain_.data()};
      client().setQLXCluster(&cluster);
    }
    ASSERT_EQ(functions().connectLoggerKA(0), 1) << lastError(client());
    host_->log.take();
  }
  ~ConnectedLoggers() override { stop(); }

  // The client disconnects and goes before its loggers.
  void stop() {
    if (client_) client().disconnectLogger();
    host_.reset();
    client_.reset();
    loggers_.reset();
  }

  IKRNXClient& client() { return client_->client(); }
  IKRNXFunctions& functions() { return client_->functions(); }
  KRNXClient& object() { return **client_; }
  Host& host() { return *host_; }
  QLXMember& member(size_t i) {
    return *std::next(object().session().members()->begin(), static_cast<std::ptrdiff_t>(i))->get();
  }
  simlogger::SimLoggerProcess& logger(size_t i) { return loggers_->logger(i); }
  testsupport::FtpTestServer& ftp(size_t i) { return loggers_->ftp(i); }

  // The requests of the ID the i-th logger got. A status request goes last and is answered, so
  // everything sent before it has been recorded.
  std::vector<simlogger::ReceivedRecord> requests(size_t i, uint8_t id) {
    if (member(i).isConnected()) member(i).getLoggerCommunication().getLoggerStatus();
    std::vector<simlogger::ReceivedRecord> found;
    for (const auto& r : simlogger::requestsOf(logger(i).records())) {
      if (r.protocolId() == id) found.push_back(r);
    }
    return found;
  }
  // How many requests of the ID each logger got, as digits ("102").
  std::string reached(uint8_t id) {
    std::string counts;
    for (size_t i = 0; i < plain_.size(); ++i) counts += std::to_string(requests(i, id).size());
    return counts;
  }

 private:
  std::optional<SimLoggers> loggers_;
  std::vector<OnlineLoggerInfo> plain_;
  std::optional<ClientHandle> client_;
  std::optional<Host> host_;
};

// Loggers 101, 102, 103 with the common rules and then each one's own (which replace common
// rules of the same ID); `count` of them.
inline std::vector<clustertest::LoggerSpec> loggersWith(const std::vector<std::string>& own, const std::string& common,
                                                        size_t count = 3, const std::string& firmware = "4.2.0.901") {
  std::vector<clustertest::LoggerSpec> specs = threeSpecs();
  specs.resize(count);
  for (size_t i = 0; i < specs.size(); ++i) {
    specs[i].extraRules = common + (i < own.size() ? own[i] : "");
    specs[i].firmware = firmware;
  }
  return specs;
}

}  // namespace clienttest

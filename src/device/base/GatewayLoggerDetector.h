#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "platform/Clock.h"

class GatewayPortListener;

// Remembers the loggers behind a gateway: they cannot hear the discovery broadcast and
// announce themselves with datagrams to the gateway port instead. Only the sender address
// counts; the datagrams are not decoded. The logger detector pings the remembered addresses.
//
// The port's socket is shared with every other detector of the process (GatewayPortListener).
// Anyone on the network can send to the port, so the list is bounded: a sender not heard for
// kForgetAfter is gone, and when kMaxAddresses are known the one heard longest ago makes way.
class GatewayLoggerDetector : public LogInstance {
 public:
  static constexpr size_t kMaxAddresses = 256;
  static constexpr std::chrono::seconds kForgetAfter{6};

  explicit GatewayLoggerDetector(uint16_t port = 11107, const LogInstance* logParent = nullptr);
  ~GatewayLoggerDetector();
  GatewayLoggerDetector(const GatewayLoggerDetector&) = delete;
  GatewayLoggerDetector& operator=(const GatewayLoggerDetector&) = delete;

  // Starts listening; does nothing while running. When the port cannot be opened the error is
  // logged, the detector counts as running (a second start does nothing) and knows no address.
  void start();
  // Stops listening and forgets every address; does nothing when not running.
  void stop();
  bool isRunning() const;
  void setRunning(bool running);

  // The senders heard within kForgetAfter, in text order.
  std::vector<std::string> getGatewayAddresses();
  // Whether the address is one of them.
  bool isGatewayAddress(const std::string& address);
  // Waits until at least `count` addresses are known, or the time-out of the clock in force
  // has passed; whether they are.
  bool waitForAddresses(size_t count, platform::Clock::Duration timeout);
  // Waits until the address has been heard (and is still known), or the time-out has passed.
  bool waitForAddress(const std::string& address, platform::Clock::Duration timeout);
  // The port the shared socket is bound to; 0 when not listening.
  uint16_t listeningPort() const;

 private:
  void heard(const std::string& address);
  void pruneLocked(platform::Clock::TimePoint now);

  const uint16_t port_;
  // Serialises start and stop, so that a subscription is never left behind by a stop that
  // ran while a start was subscribing.
  StdMutex lifecycleMutex_;
  mutable StdMutex mutex_;
  std::condition_variable heardChanged_;
  bool running_ = false;
  std::shared_ptr<GatewayPortListener> listener_;
  int subscription_ = 0;
  std::map<std::string, platform::Clock::TimePoint> lastSeen_;
};

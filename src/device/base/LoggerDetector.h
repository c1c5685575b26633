#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/base/ClientMode.h"
#include "client/base/LoggerConnectionInfo.h"
#include "common/LogInstance.h"
#include "device/base/DiscoverySettings.h"
#include "device/base/GatewayLoggerDetector.h"
#include "device/base/LoggerDetectorListener.h"

class UdpSocket;

// Finds the loggers this computer reaches over UDP. One cycle pings the directed broadcast
// address of every local adapter, every gateway logger heard, and WLAN loggers that missed a
// reply; it collects the identification replies, works out the clusters chained over Ethernet
// and reconciles the replies with the host table, telling the listeners of new, changed and
// vanished loggers.
//
// Cycles run on the caller's thread; the detector has no lock of its own, so callers run one
// operation at a time. Its gateway listener runs on a thread of its own.
//
// A receive phase waits up to the receive time for each next datagram, but never longer in all
// than the settings' maxReceivePhase: a stream of datagrams cannot hold the caller. The host
// table holds at most the settings' maxHosts loggers.
class LoggerDetector : public LogInstance {
 public:
  // The settings the factories use; tests point them at loopback.
  static void setDefaultSettings(const DiscoverySettings& settings);
  static DiscoverySettings defaultSettings();

  // Pings the primary port (the secondary one), receive time 100 ms, socket on any port, gateway
  // listener started. Returned also when the socket could not be opened.
  static std::unique_ptr<LoggerDetector> create(const LogInstance* logParent, bool logging);
  static std::unique_ptr<LoggerDetector> createSecondary(const LogInstance* logParent, bool logging);

  explicit LoggerDetector(const DiscoverySettings& settings, const LogInstance* logParent = nullptr);
  ~LoggerDetector();
  LoggerDetector(const LoggerDetector&) = delete;
  LoggerDetector& operator=(const LoggerDetector&) = delete;

  // Opens the socket on the local port (0: any) and keeps the ping ports; nothing when already
  // initialised. False (logged) when the socket cannot be opened.
  bool init(const std::vector<uint16_t>& ownPorts, uint16_t localPort);
  bool init(uint16_t ownPort, uint16_t localPort) { return init(std::vector<uint16_t>{ownPort}, localPort); }
  void close();
  bool isInitialised() const { return socket_ != nullptr; }
  uint16_t localPort() const;

  void startThread() { gateway_.start(); }
  void stopThread() { gateway_.stop(); }
  GatewayLoggerDetector& gatewayDetector() { return gateway_; }

  // Not owned; tells it at once of every logger already known.
  void addListener(LoggerDetectorListener* listener);
  void setTerminalMode(bool terminal) { terminalMode_ = terminal; }
  bool isTerminalMode() const { return terminalMode_; }
  void setLogging(bool logging) { logging_ = logging; }
  void setReceiveTime(int32_t milliseconds) { receiveTime_ = std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds); }

  void detectionCycle();
  // Forgets the host table (without telling the listeners), then one cycle for 0 s, else cycles
  // until the duration has passed. A copy of the host table.
  std::vector<LoggerConnectionInfo> scan(uint32_t seconds);
  const std::vector<LoggerConnectionInfo>& hosts() const { return hosts_; }

  // One logger asked directly: the entry with the TCP port, else the first, else a default one.
  LoggerConnectionInfo getDeviceInfo(const std::string& ip, uint16_t tcpPort);
  // The same through a primary and a secondary detector made for the purpose.
  static LoggerConnectionInfo getDeviceInfoFromIp(const std::string& ip, uint16_t tcpPort);
  std::string getMbnrForIp(const std::string& ip) const;
  // Runs one cycle; true when more than one known logger has the address.
  bool countHostsWithIp(const std::string& ip, int32_t& count);

  void sendDetectionPing(const std::string& address, uint16_t port);
  // Where the next cycle sends its pings, in order: each adapter's broadcast address, the
  // gateway loggers heard, silent WLAN loggers; each with its ports.
  std::vector<std::pair<std::string, uint16_t>> detectionTargets();
  // Pings each address on the own ports and collects the replies (duplicates removed).
  std::vector<LoggerConnectionInfo> pingAddresses(const std::vector<std::string>& addresses,
                                                  std::chrono::milliseconds wait);

  // The entry's identity: its mainboard number unless that is empty or "0", else its address.
  static std::string hostId(const LoggerConnectionInfo& entry);
  // Keeps one reply per host, then orders the list by address.
  static void removeDuplicates(std::vector<LoggerConnectionInfo>& replies);
  // Numbers the loggers chained over Ethernet from their chain ends.
  static void assignQlxNetworks(std::vector<LoggerConnectionInfo>& replies);
  static bool hasChanged(const LoggerConnectionInfo& entry, const LoggerConnectionInfo& reply);
  static std::string stateChangeText(const LoggerConnectionInfo& before, const LoggerConnectionInfo& after);

 private:
  void receive(std::chrono::milliseconds wait, std::vector<LoggerConnectionInfo>& replies);
  void matchHosts(std::vector<LoggerConnectionInfo>& replies);
  bool updateHost(LoggerConnectionInfo& entry, const std::vector<LoggerConnectionInfo>& replies,
                  const std::unordered_map<std::string, size_t>& replyIndex);
  bool handleMissingHost(size_t index);
  void checkForNewHosts(std::vector<LoggerConnectionInfo>& replies);
  void retryWlanLoggers(std::vector<LoggerConnectionInfo>& replies);
  // A Java host wants no informational lines of discovery; errors and warnings always go out.
  bool informational() const { return logging_ && !ClientMode::isJavaClientMode(); }

  DiscoverySettings settings_;
  std::unique_ptr<UdpSocket> socket_;
  std::vector<uint16_t> ownPorts_;
  bool terminalMode_ = false;
  std::chrono::milliseconds receiveTime_{600};
  std::vector<LoggerConnectionInfo> hosts_;
  std::map<std::string, int32_t> missingCounters_;
  std::vector<LoggerDetectorListener*> listeners_;
  bool logging_ = true;
  GatewayLoggerDetector gateway_;
  std::vector<uint8_t> receiveBuffer_;
};

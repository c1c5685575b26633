#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simlogger/SimLogger.h"

namespace simlogger {

// The UDP side of the simulated logger: discovery replies for several identities, gateway
// announcements and keep-alive counting. All sockets are on loopback; ports are chosen by the
// system unless a command names one.
//
// Commands (standard input):
//   udp listen [PORT]              answer discovery pings on PORT (0.0.0.0, so the loopback
//                                  broadcast 127.255.255.255 reaches it): a broadcast by every
//                                  identity, a ping to one address by the identities at that
//                                  address; prints "UDPPORT discovery <port>"
//   udp identity KEY=VALUE ...     add a logger that answers: ip, mbnr, kind (0-3 or any
//                                  number for an unknown kind), dev, state, iface, occupied,
//                                  tempconf, fw, name, user, sn, eth0, eth1, qlxname, logic,
//                                  devices (count of connected devices, kind 3), nb (one
//                                  neighbour, repeatable: name/sn/mbnr/dev/tcp/ftp/udp/state/sfp)
//                                  and at (the address it is reached at and answers from when
//                                  that is not its ip: a host that claims another address)
//   udp remove IP  /  udp clear    identities leave
//   udp fault MODE [ARG]           silence N (the next N pings go unanswered), duplicate,
//                                  cut (replies lose their second half), oversize (each
//                                  reply carries 2000 bytes of device names), unknown (an
//                                  unknown kind and a foreign record besides each reply), late MS
//                                  (replies after MS), flood MS (junk every 5 ms for MS after
//                                  each ping), none
//   udp gateway PORT FROM [COUNT [SIZE]]  COUNT announcements of SIZE bytes from address FROM
//                                  (127.0.0.x) to 127.0.0.1:PORT
//   udp keepalive [PORT [ADDRESS]] count keep-alive datagrams on ADDRESS:PORT (default
//                                  127.0.0.1); prints "UDPPORT keepalive <port>"
// While the logger is down for a restart, nothing is answered or counted; when it comes back
// on another address, the identities of its old address answer under the new one.
// Events (standard output):
//   PING <port> <count>            a discovery ping arrived on the port (count so far)
//   KEEPALIVE <count> <hex>        a keep-alive datagram, from its first byte on
class SimDiscovery : public SimService {
 public:
  SimDiscovery() = default;
  ~SimDiscovery() override;

  std::vector<int> fds() const override;
  void onReadable(SimLogger& logger, int fd) override;
  bool runCommand(SimLogger& logger, const std::string& command, const std::string& rest) override;
  // While the logger restarts it hears nothing: pings and keep-alives are dropped unanswered.
  // Coming back on another address moves the identities of the old one there.
  void setDown(bool down, const std::string& address);

 private:
  struct Identity {
    std::map<std::string, std::string> fields;
    std::vector<std::string> neighbours;
  };
  struct Peer {
    uint32_t address = 0;  // network order
    uint16_t port = 0;     // network order
  };

  int openSocket(const std::string& address, uint16_t port, uint16_t& bound);
  void answerPing(SimLogger& logger, int fd, const Peer& peer, const std::string& destination);
  std::vector<std::vector<uint8_t>> repliesFor(const Identity& identity) const;
  void sendTo(int fd, const Peer& peer, const std::vector<uint8_t>& bytes);
  // From the given loopback address, as a logger answers from its own; from the socket's
  // usual address when that one is not local.
  void sendFrom(int fd, const Peer& peer, const std::string& source, const std::vector<uint8_t>& bytes);
  void flood(SimLogger& logger, int fd, Peer peer, std::chrono::steady_clock::time_point until);

  std::map<int, uint16_t> discoveryFds_;  // fd -> port
  int keepAliveFd_ = -1;
  uint64_t keepAliveCount_ = 0;
  std::map<uint16_t, uint64_t> pingCounts_;
  std::vector<Identity> identities_;
  // Faults.
  int silence_ = 0;
  bool duplicate_ = false;
  bool cut_ = false;
  bool oversize_ = false;
  bool unknown_ = false;
  int lateMs_ = 0;
  int floodMs_ = 0;
  bool down_ = false;
  std::string downAddress_;
  // Lets scheduled actions see that the service is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace simlogger

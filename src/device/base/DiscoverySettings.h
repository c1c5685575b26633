#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "device/base/LocalInterface.h"

// Where discovery sends and listens, and the bounds of one cycle. The defaults are the
// loggers' ports; tests point every port and the interface list at loopback.
struct DiscoverySettings {
  // Destination ports of the pings of the two factory detectors.
  uint16_t primaryPort = 11104;
  uint16_t secondaryPort = 11105;
  // Ports for the internal network's broadcast address, and for terminal mode.
  std::vector<uint16_t> internalNetworkPorts{11105, 11103};
  std::vector<uint16_t> terminalPorts{11106};
  // Where loggers behind a gateway announce themselves.
  uint16_t gatewayPort = 11107;
  // The local adapters; the host's own by default.
  std::function<std::vector<LocalInterface>()> interfaces = &LocalInterface::queryHost;
  // Every datagram restarts the receive wait; this bounds a whole receive phase however many
  // datagrams arrive. Zero: ten times the receive wait, at least one second.
  std::chrono::milliseconds maxReceivePhase{0};
  // A UDP datagram over IPv4 fits; anything longer is reported cut by the socket and dropped.
  size_t receiveBufferSize = 64 * 1024;
  // Replies kept per receive phase; the rest of a flood is dropped with a warning.
  size_t maxRepliesPerPhase = 4096;
  // Loggers kept in the host table. When it is full, loggers that missed the cycle make way for
  // new ones that answered; without such room the new ones are left out with a warning.
  size_t maxHosts = 4096;
};

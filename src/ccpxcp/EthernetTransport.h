#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "ccpxcp/TransportBase.h"

namespace ccp_xcp {

// XCP on Ethernet: the device's address and port, and the logger's own address on that link.
class EthernetTransport : public TransportBase {
 public:
  EthernetTransport() { EthernetTransport::init(); }

  void init() override;
  bool operator==(const TransportBase& other) const override;

  ipProtocolType_t ipProtocolType;
  std::string device;    // network device name
  std::string targetIp;  // the device (ECU)
  uint16_t targetPort;
  std::string hostIp;  // the logger on that link
  std::string hostMask;
};

// "[DEBUG] ccp_xcp::EthernetTransport", the common form, then ipProtocolType, device,
// targetIp, targetPort, hostIp and hostMask ("name=value"), one a line; no line end after the
// last.
std::ostream& operator<<(std::ostream& os, const EthernetTransport& transport);

}  // namespace ccp_xcp

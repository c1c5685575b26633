#include "ccpxcp/EthernetTransport.h"

namespace ccp_xcp {

void EthernetTransport::init() {
  TransportBase::init();
  type = TK_ETHERNET;
  ipProtocolType = IP_UNKNOWN;
  device.clear();
  targetIp.clear();
  targetPort = 0;
  hostIp.clear();
  hostMask.clear();
}

bool EthernetTransport::operator==(const TransportBase& other) const {
  if (!TransportBase::operator==(other)) return false;
  const auto* o = dynamic_cast<const EthernetTransport*>(&other);
  return o != nullptr && ipProtocolType == o->ipProtocolType && device == o->device && targetIp == o->targetIp &&
         targetPort == o->targetPort && hostIp == o->hostIp && hostMask == o->hostMask;
}

std::ostream& operator<<(std::ostream& os, const EthernetTransport& transport) {
  return os << "[DEBUG] ccp_xcp::EthernetTransport" << '\n'
            << static_cast<const TransportBase&>(transport)
            << "\nipProtocolType=" << static_cast<int32_t>(transport.ipProtocolType) << "\ndevice=" << transport.device
            << "\ntargetIp=" << transport.targetIp << "\ntargetPort=" << transport.targetPort
            << "\nhostIp=" << transport.hostIp << "\nhostMask=" << transport.hostMask;
}

}  // namespace ccp_xcp

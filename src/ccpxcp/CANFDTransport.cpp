#include "ccpxcp/CANFDTransport.h"

namespace ccp_xcp {

void CANFDTransport::init() {
  CANTransport::init();
  type = TK_CAN_FD;
  maxDLCValue = 8;
  maxDLCRequired = true;
}

bool CANFDTransport::operator==(const TransportBase& other) const {
  if (!CANTransport::operator==(other)) return false;
  const auto* o = dynamic_cast<const CANFDTransport*>(&other);
  return o != nullptr && maxDLCValue == o->maxDLCValue && maxDLCRequired == o->maxDLCRequired;
}

int32_t CANFDTransport::getMasterFrameFormat() const { return idMasterType != CT_STANDARD ? 3 : 2; }
int32_t CANFDTransport::getSlaveFrameFormat() const { return idSlaveType != CT_STANDARD ? 3 : 2; }

void CANFDTransport::assignCANTransport(const CANTransport& other) {
  assignCCPTransport(other);
  idBroadcast = other.idBroadcast;
  idBroadcastType = other.idBroadcastType;
  idMasterInc = other.idMasterInc;
  maxDlc = other.maxDlc;
}

std::ostream& operator<<(std::ostream& os, const CANFDTransport& transport) {
  return os << "[DEBUG] ccp_xcp::CANFDTransport" << '\n'
            << static_cast<const CANTransport&>(transport) << "\nmaxDLCValue = " << unsigned{transport.maxDLCValue}
            << "\nmaxDLCRequired = " << int{transport.maxDLCRequired};
}

}  // namespace ccp_xcp

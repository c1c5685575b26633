#include "ccpxcp/CANTransport.h"

#include "messages/can/CANTraceMessageBase.h"

namespace ccp_xcp {

void CANTransport::init() {
  CCPTransport::init();
  type = TK_CAN;
  idBroadcast = 0;
  idBroadcastType = CT_STANDARD;
  idMasterInc = false;
  maxDlc = false;
}

bool CANTransport::operator==(const TransportBase& other) const {
  if (!CCPTransport::operator==(other)) return false;
  const auto* o = dynamic_cast<const CANTransport*>(&other);
  return o != nullptr && idBroadcast == o->idBroadcast && idBroadcastType == o->idBroadcastType &&
         idMasterInc == o->idMasterInc && maxDlc == o->maxDlc;
}

int32_t CANTransport::getMasterFrameFormat() const { return static_cast<int32_t>(idMasterType); }
int32_t CANTransport::getSlaveFrameFormat() const { return static_cast<int32_t>(idSlaveType); }

void CANTransport::assignCCPTransport(const CCPTransport& other) {
  assignTransportBase(other);
  channel = other.channel;
  idMaster = other.idMaster;
  idMasterType = other.idMasterType;
  idSlave = other.idSlave;
  idSlaveType = other.idSlaveType;
}

uint32_t CANTransport::getIdBroadcastCoded() const { return codedCanId(idBroadcast, idBroadcastType); }

std::ostream& operator<<(std::ostream& os, const CANTransport& transport) {
  os << "[DEBUG] ccp_xcp::CANTransport" << '\n' << static_cast<const CCPTransport&>(transport);
  os << "\nidBroadcast = " << transport.idBroadcast << "\nidBroadcastType = ";
  printCanFrameFormat(os, static_cast<int32_t>(transport.idBroadcastType));
  return os << "\nidMasterInc = " << int{transport.idMasterInc} << "\nmaxDlc = " << int{transport.maxDlc};
}

}  // namespace ccp_xcp

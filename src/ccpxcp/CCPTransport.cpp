#include "ccpxcp/CCPTransport.h"

#include "messages/can/CANTraceMessageBase.h"

namespace ccp_xcp {

void CCPTransport::init() {
  TransportBase::init();
  type = TK_CCP;
  channel = 0;
  idMaster = 0;
  idMasterType = CT_STANDARD;
  idSlave = 0;
  idSlaveType = CT_STANDARD;
}

bool CCPTransport::operator==(const TransportBase& other) const {
  if (!TransportBase::operator==(other)) return false;
  const auto* o = dynamic_cast<const CCPTransport*>(&other);
  return o != nullptr && channel == o->channel && idMaster == o->idMaster && idMasterType == o->idMasterType &&
         idSlave == o->idSlave && idSlaveType == o->idSlaveType;
}

uint32_t codedCanId(uint32_t id, cantype_t type) { return type == CT_EXTENDED ? (id | 0x80000000u) : id; }

uint32_t CCPTransport::getIdMasterCoded() const { return codedCanId(idMaster, idMasterType); }
uint32_t CCPTransport::getIdSlaveCoded() const { return codedCanId(idSlave, idSlaveType); }

std::ostream& operator<<(std::ostream& os, const CCPTransport& transport) {
  os << "[DEBUG] ccp_xcp::CCPTransport" << std::endl;
  os << static_cast<const TransportBase&>(transport) << std::endl;
  os << "channel = " << unsigned{transport.channel} << std::endl;
  os << "idMaster = " << transport.idMaster << std::endl;
  os << "idMasterType = ";
  printCanFrameFormat(os, static_cast<int32_t>(transport.idMasterType)) << std::endl;
  os << "idSlave = " << transport.idSlave << std::endl;
  os << "idSlaveType = ";
  return printCanFrameFormat(os, static_cast<int32_t>(transport.idSlaveType));
}

}  // namespace ccp_xcp

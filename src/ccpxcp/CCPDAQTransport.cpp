#include "ccpxcp/CCPDAQTransport.h"

#include "ccpxcp/CCPTransport.h"
#include "messages/can/CANTraceMessageBase.h"

namespace ccp_xcp {

void CCPDAQTransport::init() {
  DAQTransportBase::init();
  type = CCP;
  canId = 0;
  canIdType = CT_STANDARD;
}

std::unique_ptr<DAQTransportBase> CCPDAQTransport::clone() const {
  auto copy = std::make_unique<CCPDAQTransport>();
  copy->assignCCPDAQTransport(*this);
  return copy;
}

bool CCPDAQTransport::isEqual(const DAQTransportBase& other) const {
  if (!DAQTransportBase::isEqual(other)) return false;
  const auto* o = dynamic_cast<const CCPDAQTransport*>(&other);
  return o != nullptr && canId == o->canId && canIdType == o->canIdType;
}

void CCPDAQTransport::assignCCPDAQTransport(const CCPDAQTransport& other) {
  assignDAQTransportBase(other);
  canId = other.canId;
  canIdType = other.canIdType;
}

uint32_t CCPDAQTransport::getCanIdCoded() const { return codedCanId(canId, canIdType); }

std::ostream& operator<<(std::ostream& os, const CCPDAQTransport& transport) {
  os << "[DEBUG] ccp_xcp::CCPDAQTransport\n" << static_cast<const DAQTransportBase&>(transport);
  os << "\ncanId = " << transport.canId << "\ncanIdType = ";
  return printCanFrameFormat(os, static_cast<int32_t>(transport.canIdType));
}

}  // namespace ccp_xcp

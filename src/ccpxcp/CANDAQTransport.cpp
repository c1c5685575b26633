#include "ccpxcp/CANDAQTransport.h"

#include "ccpxcp/DebugText.h"

namespace ccp_xcp {

void CANDAQTransport::init() {
  CCPDAQTransport::init();
  type = CAN;
  canIdfixed = true;
}

std::unique_ptr<DAQTransportBase> CANDAQTransport::clone() const {
  auto copy = std::make_unique<CANDAQTransport>();
  copy->assignCCPDAQTransport(*this);
  copy->canIdfixed = canIdfixed;
  return copy;
}

bool CANDAQTransport::isEqual(const DAQTransportBase& other) const {
  if (!CCPDAQTransport::isEqual(other)) return false;
  const auto* o = dynamic_cast<const CANDAQTransport*>(&other);
  return o != nullptr && canIdfixed == o->canIdfixed;
}

std::ostream& operator<<(std::ostream& os, const CANDAQTransport& transport) {
  return os << "[DEBUG] ccp_xcp::CANDAQTransport\n"
            << static_cast<const CCPDAQTransport&>(transport) << "\ncanIdfixed=" << boolText(transport.canIdfixed);
}

}  // namespace ccp_xcp

#include "ccpxcp/DAQTransportBase.h"

namespace ccp_xcp {

void DAQTransportBase::init() {
  id = 0;
  type = UNKNOWN;
}

std::unique_ptr<DAQTransportBase> DAQTransportBase::clone() const {
  auto copy = std::make_unique<DAQTransportBase>();
  copy->assignDAQTransportBase(*this);
  return copy;
}

bool DAQTransportBase::isEqual(const DAQTransportBase& other) const { return id == other.id && type == other.type; }

const char* daqTransportTypeName(DAQTransportBase::type_t type) {
  switch (type) {
    case DAQTransportBase::CCP: return "CCP";
    case DAQTransportBase::CAN: return "CAN";
    case DAQTransportBase::UNKNOWN: return "UNKNOWN";
    default: return "invalid";
  }
}

std::ostream& operator<<(std::ostream& os, const DAQTransportBase& transport) {
  return os << "[DEBUG] ccp_xcp::DAQTransportBase"
            << "\nid=" << transport.id << "\ntype=" << daqTransportTypeName(transport.type);
}

}  // namespace ccp_xcp

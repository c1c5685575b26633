#include "ccpxcp/TransportBase.h"

void TransportBase::init() {
  id = 0;
  version = ccp_xcp::TRANSPORT_VERSION_UNKNOWN;
  type = ccp_xcp::TK_UNKNOWN;
}

bool TransportBase::operator==(const TransportBase& other) const {
  return id == other.id && version == other.version && type == other.type;
}

void TransportBase::assignTransportBase(const TransportBase& other) {
  id = other.id;
  version = other.version;
}

std::ostream& operator<<(std::ostream& os, const TransportBase& transport) {
  return os << "[DEBUG] ccp_xcp::TransportBase"
            << "\nid = " << transport.id << "\nversion = " << transport.version << "\ntype = " << transport.type;
}

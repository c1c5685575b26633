#include "ccpxcp/XCPSequence.h"

#include "common/ClientLogHandler.h"

namespace ccp_xcp {

void XCPSequence::init() {
  SequenceBase::init();
  ctos.clear();
}

const CTO* XCPSequence::getCTO(uint16_t number) const {
  const auto it = ctos.find(number);
  return it == ctos.end() ? nullptr : &it->second;
}

bool XCPSequence::setTransportSpecificStuff(const TransportBase* transport, const DeviceConfigBase* device) {
  for (auto& [number, cto] : ctos) {
    if (!cto.setTransportSpecificStuff(transport, device)) {
      ClientLogHandler::log(LogLevel::Error, "ccp_xcp::XCPSequence::setTransportSpecificStuff",
                            "Can't set transport specific settings.");
      return false;
    }
  }
  return true;
}

std::ostream& operator<<(std::ostream& os, const XCPSequence& sequence) {
  os << "[DEBUG] ccp_xcp::XCPSequence" << std::endl << static_cast<const SequenceBase&>(sequence) << std::endl;
  for (const auto& [number, cto] : sequence.ctos)
    os << "########## next CTO ##########" << std::endl << cto << std::endl;
  return os;
}

}  // namespace ccp_xcp

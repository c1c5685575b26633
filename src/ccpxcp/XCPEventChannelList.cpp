#include "ccpxcp/XCPEventChannelList.h"

namespace ccp_xcp {

uint16_t XCPEventChannelList::getSize() const {
  // Hosts count channels in 16 bits; XCP numbers event channels in 16 bits too.
  return size() > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(size());
}

const XcpEventChannel* XCPEventChannelList::eventChannelAt(uint16_t index) const {
  return index < size() ? &(*this)[index] : nullptr;
}

}  // namespace ccp_xcp

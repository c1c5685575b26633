#include "ccpxcp/XCPEventChannelList.h"

#include <cstdio>

#include "ccpxcp/StandardOutput.h"

namespace ccp_xcp {

uint16_t XCPEventChannelList::getSize() const {
  return size() > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(size());
}

const IXCPEventChannel* XCPEventChannelList::getEventChannel(uint16_t index) const {
  const XcpEventChannel* channel = eventChannelAt(index);
  if (channel == nullptr) return nullptr;
  char line[24];
  std::snprintf(line, sizeof line, "ev chan 0x%x", static_cast<unsigned>(channel->getChannelNumber()));
  writeStandardOutputLine(line);
  return channel;
}

const XcpEventChannel* XCPEventChannelList::eventChannelAt(uint16_t index) const {
  return index < size() ? &(*this)[index] : nullptr;
}

}  // namespace ccp_xcp

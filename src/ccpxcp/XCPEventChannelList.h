#pragma once

#include <cstdint>
#include <vector>

#include "ccpxcp/XcpEventChannel.h"

namespace ccp_xcp {

// The event channels of one slave in the order they were reported. Appending may move the
// elements: a channel reference handed out before an append is no longer valid after it.
class XCPEventChannelList : public std::vector<XcpEventChannel> {
 public:
  uint16_t getSize() const;
  // Null for an index past the end.
  const XcpEventChannel* eventChannelAt(uint16_t index) const;
};

}  // namespace ccp_xcp

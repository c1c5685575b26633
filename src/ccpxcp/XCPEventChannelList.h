#pragma once

#include <cstdint>
#include <vector>

#include "ccpxcp/IXCPEventChannelList.h"
#include "ccpxcp/XcpEventChannel.h"

namespace ccp_xcp {

// The event channels of one slave in the order they were reported. Appending may move the
// elements: a channel pointer handed out before an append is no longer valid after it.
class XCPEventChannelList : public IXCPEventChannelList, public std::vector<XcpEventChannel> {
 public:
  XCPEventChannelList() = default;
  XCPEventChannelList(const XCPEventChannelList&) = default;
  XCPEventChannelList& operator=(const XCPEventChannelList&) = default;

  // The count in 16 bits (XCP numbers event channels in 16 bits too).
  uint16_t getSize() const override;
  // The channel at the index, null past the end; each channel handed out writes the line "ev
  // chan 0x" and its number in hexadecimal to standard output.
  const IXCPEventChannel* getEventChannel(uint16_t index) const override;
  // The same without the line.
  virtual const XcpEventChannel* eventChannelAt(uint16_t index) const;
};

}  // namespace ccp_xcp

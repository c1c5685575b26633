#pragma once

#include <cstdint>

class IXCPEventChannel;

// The event channels of an XCP slave as a host reads them through the exported functions. The
// list and its channels belong to whoever handed the list out.
class IXCPEventChannelList {
 public:
  virtual ~IXCPEventChannelList() = default;
  virtual uint16_t getSize() const = 0;
  // Null for an index past the end.
  virtual const IXCPEventChannel* getEventChannel(uint16_t index) const = 0;
};

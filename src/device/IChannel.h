#pragma once

#include <cstdint>

#include "messages/BusTypeNames.h"

// One channel of a logger as the reference-database selection reads it.
class IChannel {
 public:
  virtual ~IChannel() = default;
  // The public CH_ channel-type code (7 to 13 for the MOST kinds).
  virtual int32_t getChType() const = 0;
  // The channel's index on its bus.
  virtual uint8_t getIndex() const = 0;
  virtual int32_t getMainboardNumber() const = 0;
  // With true: the mapped index when mapping is active, else index + offset - 1; with false:
  // the mapped index + 1, or index + offset.
  virtual uint8_t getEffectiveNumber(bool zeroBased) const = 0;
  // The stored bus identifier.
  virtual busid_t getChannelType() const = 0;

 protected:
  IChannel() = default;
  IChannel(const IChannel&) = default;
  IChannel& operator=(const IChannel&) = default;
};

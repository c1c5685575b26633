#pragma once

#include <cstdint>

// One event channel of an XCP slave as a host reads it through the exported functions.
class IXCPEventChannel {
 public:
  virtual ~IXCPEventChannel() = default;
  virtual uint16_t getChannelNumber() const = 0;
  virtual uint8_t getMaxDAQList() const = 0;
  virtual uint8_t getTimeCycle() const = 0;
  // The low 8 bits of the time unit code.
  virtual uint8_t getTimeUnit() const = 0;
  virtual uint8_t getPriority() const = 0;
};

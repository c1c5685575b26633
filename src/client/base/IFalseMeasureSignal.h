#pragma once

#include <cstdint>

// A measurement signal of a CCP/XCP device that the generated DBC files cannot express.
class IFalseMeasureSignal {
 public:
  virtual uint8_t getDeviceId() const = 0;
  // The signal's number within its device's measurement.
  virtual uint16_t getSignalNumber() const = 0;
  // 0 a bit mask with sign extension or a shift, 1 a bit mask wider than its data type, 2 and 3
  // a conversion table the database cannot carry, 4 an empty record, 5 a value that lies past
  // the frame's 8 data bytes or under a packet identifier above 255 (left out).
  virtual int32_t getReason() const = 0;

 protected:
  ~IFalseMeasureSignal() = default;
};

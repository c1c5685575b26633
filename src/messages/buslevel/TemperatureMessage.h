#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// Temperature record (ID 0x87): one reading of the logger's own sensor. Layout after the
// header:
//   14  2  temperature in degrees Celsius, two's complement
class TemperatureMessage : public MessageBase {
 public:
  TemperatureMessage(int16_t temperature, uint64_t timeStamp);
  TemperatureMessage(const TemperatureMessage& other) = default;

  // Parse factory of ID 0x87. A record without the temperature is an invalid length.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  int16_t getTemperature() const { return temperature_; }

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // The temperatures; the header's time stamp is not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

 private:
  int16_t temperature_;
  // The payload of the record the message was decoded from, written back as read (reserved
  // bytes, bytes behind the layout, a layout cut short); no setter changes what it holds.
  RecordedPayload recorded_;
};

std::ostream& operator<<(std::ostream& os, const TemperatureMessage& message);

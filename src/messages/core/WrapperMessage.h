#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/RawPayloadMessage.h"

// A record whose bytes the system carries without looking into them (record ID 0xFD). The
// payload is the bytes, from record byte 14 to the end.
class WrapperMessage : public RawPayloadMessage {
 public:
  // Copies count bytes (none when bytes is null).
  WrapperMessage(uint64_t timeStamp, const uint8_t* bytes, size_t count);
  WrapperMessage(const WrapperMessage& other) = default;

  // Parse factory of ID 0xFD: takes the bytes from offset 14 up to size; fewer than 14 bytes
  // are refused with code 3 ("Invalid wrapper message length").
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  // Same class and the same bytes; the time stamp is not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
};

// Header text, "  WRAPPER     | ", then the bytes as two upper-case hexadecimal digits separated by
// blanks.
std::ostream& operator<<(std::ostream& os, const WrapperMessage& message);

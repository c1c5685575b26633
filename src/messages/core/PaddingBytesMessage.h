#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/RawPayloadMessage.h"

// Filler bytes in the logger's trace data (record ID 0xFE). The
// payload is the bytes, from record byte 14 to the end.
class PaddingBytesMessage : public RawPayloadMessage {
 public:
  // Copies count bytes (none when bytes is null).
  PaddingBytesMessage(uint64_t timeStamp, const uint8_t* bytes, size_t count);
  PaddingBytesMessage(const PaddingBytesMessage& other) = default;

  // Parse factory of ID 0xFE: takes the bytes from offset 14 up to size; fewer than 14 bytes
  // are refused with code 3 ("Invalid padding message length").
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  // Same class and the same bytes; the time stamp is not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
};

// Header text, "  PADDING     | ", then the bytes as two upper-case hexadecimal digits separated by
// blanks.
std::ostream& operator<<(std::ostream& os, const PaddingBytesMessage& message);

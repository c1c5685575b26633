#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "messages/core/MessageBase.h"

// What the padding and the wrapper record share: the payload is a run of bytes that the system
// carries without looking into it, held in the byte-array base (empty allowed).
class RawPayloadMessage : public MessageBase, public std::vector<uint8_t> {
 public:
  // Writes nothing and returns 0 when the capacity cannot hold the record or the bytes do not
  // fit one record (more than 65523).
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 12 + the number of bytes.
  uint32_t getLength() const override;
  // Header text, the tag, then the bytes as two upper-case hexadecimal digits separated by
  // blanks.
  std::ostream& printWithTag(std::ostream& os, const char* tag) const;

 protected:
  RawPayloadMessage(uint16_t messageId, uint64_t timeStamp, const uint8_t* bytes, size_t count);
  RawPayloadMessage(const RawPayloadMessage& other) = default;

  // The payload of a record: every byte from offset 14 up to size (the size given, not the
  // length word; written back, the length word follows the bytes held). Fewer than 14 bytes,
  // or more bytes than one record can carry, are refused with code 3 and errorText.
  struct Payload {
    uint64_t timeStamp;
    uint16_t flagWord;
    const uint8_t* bytes;
    size_t count;
  };
  static Payload readPayload(const uint8_t* record, size_t size, const char* errorText);
};

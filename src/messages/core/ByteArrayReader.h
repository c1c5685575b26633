#pragma once

// Reads big-endian numbers and length-prefixed texts from a byte range, for the records whose
// payload is a run of such fields (NAS identification). Built on ByteReader: every read checks
// the range first and fails with InvalidMessageException code 3 and the reader's error text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "messages/core/ByteReader.h"

class ByteArrayReader {
 public:
  // Reads [start, end). The error text must outlive the reader (a string literal does).
  ByteArrayReader(const uint8_t* start, const uint8_t* end, std::string_view errorText)
      : in_(start, end >= start ? static_cast<size_t>(end - start) : 0, errorText) {}

  uint8_t readUInt8() { return in_.readUInt8(); }
  uint16_t readUInt16() { return in_.readUInt16BE(); }
  // A length of one byte (lengthBytes 1) or of two bytes big-endian (any other value), then
  // that many bytes as text.
  std::string readString(int lengthBytes) {
    const size_t length = lengthBytes == 1 ? in_.readUInt8() : in_.readUInt16BE();
    return in_.readString(length);
  }

  size_t remaining() const { return in_.remaining(); }

 private:
  ByteReader in_;
};

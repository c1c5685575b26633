#pragma once

// Writes big-endian numbers and length-prefixed texts at a cursor that the caller owns; the
// counterpart of ByteArrayReader. Built on ByteWriter: a write that does not fit the capacity,
// or a text longer than its length field can hold, writes nothing, returns 0 and fails the
// writer, and later writes are dropped too; check ok() once at the end.

#include <cstddef>
#include <cstdint>
#include <string>

#include "messages/core/ByteWriter.h"

class ByteArrayWriter {
 public:
  // Writes at cursor, at most capacity bytes, and moves cursor past each field written.
  ByteArrayWriter(uint8_t*& cursor, size_t capacity) : cursor_(cursor), out_(cursor, capacity) {}

  bool ok() const { return !refused_ && out_.ok(); }

  // Each returns the bytes written: 1, 2, 4, or 0 when the field did not fit.
  size_t writeUInt8(uint8_t value) { return ok() && out_.writeUInt8(value) ? advance(1) : 0; }
  size_t writeUInt16(uint16_t value) { return ok() && out_.writeUInt16BE(value) ? advance(2) : 0; }
  size_t writeUInt32(uint32_t value) { return ok() && out_.writeUInt32BE(value) ? advance(4) : 0; }
  // The length as one byte (lengthBytes 1) or two bytes big-endian (any other value), then
  // the text's bytes; returns their sum. A text too long for its length field is refused.
  size_t writeString(const std::string& text, int lengthBytes) {
    const size_t prefix = lengthBytes == 1 ? 1 : 2;
    const size_t limit = prefix == 1 ? 0xFF : 0xFFFF;
    if (!ok() || text.size() > limit || out_.remaining() < prefix + text.size()) {
      refused_ = true;
      return 0;
    }
    if (prefix == 1)
      out_.writeUInt8(static_cast<uint8_t>(text.size()));
    else
      out_.writeUInt16BE(static_cast<uint16_t>(text.size()));
    out_.writeString(text);
    return advance(prefix + text.size());
  }

 private:
  size_t advance(size_t count) {
    cursor_ += count;
    return count;
  }

  uint8_t*& cursor_;
  ByteWriter out_;
  bool refused_ = false;
};

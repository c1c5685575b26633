#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/TraceRecord.h"

// The payload of the record a message was decoded from, kept so that the message writes back
// exactly what was read: reserved bytes that are not 0, values the decoder normalises, bytes
// behind the layout or a layout cut short. Converters decode and write every record they pass
// on; without this, each pass changed records it did not mean to touch.
//
// A message keeps the payload while its fields still say what was read. A setter that changes
// what the payload holds either drops it (the fields are written from then on) or, for a field
// at a fixed place such as a channel byte, puts the new value into the kept bytes.
class RecordedPayload {
 public:
  // Keeps the payload of the record that the reader covers (bytes 14 to the record's extent).
  void keep(const ByteReader& record) {
    bytes_.emplace(record.data() + kRecordHeaderBytes, record.data() + record.size());
  }
  void drop() { bytes_.reset(); }
  bool kept() const { return bytes_.has_value(); }
  const std::vector<uint8_t>& bytes() const { return *bytes_; }

  // The record's length value when the kept payload is written; fieldsLength otherwise.
  uint32_t length(uint32_t fieldsLength) const {
    return kept() ? static_cast<uint32_t>(kRecordHeaderLength + bytes_->size()) : fieldsLength;
  }
  // Writes the kept payload and returns true; false (nothing written) when nothing is kept.
  bool write(ByteWriter& out) const {
    if (!kept()) return false;
    out.writeBytes(*bytes_);
    return true;
  }

  // Puts a changed field into the kept payload (offset from the payload's start); a field that
  // the kept payload does not hold in full drops it, so that the fields are written.
  void patch(size_t offset, const uint8_t* field, size_t count) {
    if (!kept()) return;
    if (offset > bytes_->size() || count > bytes_->size() - offset) {
      drop();
      return;
    }
    for (size_t i = 0; i < count; ++i) (*bytes_)[offset + i] = field[i];
  }
  void patchUInt8(size_t offset, uint8_t value) { patch(offset, &value, 1); }
  void patchUInt16BE(size_t offset, uint16_t value) {
    const uint8_t field[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    patch(offset, field, 2);
  }

 private:
  std::optional<std::vector<uint8_t>> bytes_;
};

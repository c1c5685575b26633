#include "mdf/v4_10/RecordParts.h"

#include "mdf/v4_10/BlockIo.h"

#include <stdexcept>
#include <string>

namespace mdf_v4_10 {

std::ostream& operator<<(std::ostream& out, const RecordHeader& header) {
  blockio::FieldWriter fields;
  fields.u16(header.recordId);
  fields.u64(header.time);
  fields.writeTo(out);
  return out;
}

PartialValue::PartialValue(uint64_t value, unsigned byteCount) : value(value), byteCount(byteCount) {
  if (byteCount < 1 || byteCount > 8) {
    throw std::invalid_argument("MDF record field of " + std::to_string(byteCount) + " bytes: 1 to 8 allowed");
  }
}

std::ostream& operator<<(std::ostream& out, const PartialValue& value) {
  // The fields are public: a count changed after construction still writes no more than 8.
  const unsigned count = value.byteCount < 8 ? value.byteCount : 8;
  char bytes[8];
  for (unsigned i = 0; i < count; ++i) {
    bytes[i] = static_cast<char>((value.value >> (8 * i)) & 0xFF);
  }
  out.write(bytes, count);
  return out;
}

std::ostream& operator<<(std::ostream& out, const ByteAndWord& value) {
  blockio::FieldWriter fields;
  fields.u8(value.byte);
  fields.u32(value.word);
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10

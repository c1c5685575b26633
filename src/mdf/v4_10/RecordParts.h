#pragma once

#include <cstdint>
#include <ostream>

// Small pieces of records that the MDF writers put on the stream between block writes, all
// little-endian.
namespace mdf_v4_10 {

// A 16-bit record id followed by a 64-bit time value: 2 + 8 bytes in front of a record.
struct RecordHeader {
  RecordHeader(uint16_t recordId, uint64_t time) : recordId(recordId), time(time) {}
  uint16_t recordId;
  uint64_t time;
};
std::ostream& operator<<(std::ostream& out, const RecordHeader& header);

// The first byteCount bytes (1 to 8) of a value's little-endian form: a record field of that
// many bytes. A count outside 1 to 8 throws std::invalid_argument, as no value has those bytes.
struct PartialValue {
  PartialValue(uint64_t value, unsigned byteCount);
  uint64_t value;
  unsigned byteCount;
};
std::ostream& operator<<(std::ostream& out, const PartialValue& value);

// An 8-bit value followed by a 32-bit value: 1 + 4 bytes.
struct ByteAndWord {
  ByteAndWord(uint8_t byte, uint32_t word) : byte(byte), word(word) {}
  uint8_t byte;
  uint32_t word;
};
std::ostream& operator<<(std::ostream& out, const ByteAndWord& value);

} // namespace mdf_v4_10

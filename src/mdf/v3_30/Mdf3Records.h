#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

// Small data records of MDF 3.30 files, written field after field, little-endian, no padding.
namespace mdf_v3_30 {

// A CAN frame record, 23 bytes: record ID (1), type (1), channel (2), identifier (4), dir (1),
// rtr (1), dlc (1, at most 8), data (8, zero beyond dlc), message time (4).
struct CANMsgRecord_t {
  static constexpr size_t kSize = 23;

  uint8_t recordId = 0;
  uint8_t type = 0;
  uint16_t can = 0;
  uint32_t id = 0;
  uint8_t dir = 0;
  uint8_t rtr = 0;
  uint8_t dlc = 0;
  uint8_t msg[8] = {};
  uint32_t msgTime = 0;

  CANMsgRecord_t() = default;
  CANMsgRecord_t(uint8_t recordId, uint8_t type) : recordId(recordId), type(type) {}

  // dataLength is cut to 8; the data bytes beyond it are zero.
  void set(uint16_t can, uint32_t id, uint32_t dataLength, const uint8_t* data, uint32_t msgTime);
  // The 23 bytes into out.
  void encode(uint8_t* out) const;
  // Fills the record from 23 bytes; on a short read the stream is bad and the record unchanged.
  void read(std::istream& in);
};

// Record ID (1) and a 64-bit value (8).
struct RecordIdValue64_t {
  static constexpr size_t kSize = 9;
  uint8_t recordId = 0;
  uint64_t value = 0;
  RecordIdValue64_t() = default;
  RecordIdValue64_t(uint8_t recordId, uint64_t value) : recordId(recordId), value(value) {}
};

// Record ID (1) and a 32-bit value (4).
struct RecordIdValue32_t {
  static constexpr size_t kSize = 5;
  uint8_t recordId = 0;
  uint32_t value = 0;
  RecordIdValue32_t() = default;
  RecordIdValue32_t(uint8_t recordId, uint32_t value) : recordId(recordId), value(value) {}
};

// The low width bytes of value, low-order byte first; the width (at most 8) is not written.
struct SizedValue_t {
  uint64_t value = 0;
  uint32_t width = 0;
  SizedValue_t() = default;
  SizedValue_t(uint64_t value, uint32_t width) : value(value), width(width) {}
};

std::ostream& operator<<(std::ostream& os, const CANMsgRecord_t& record);
std::ostream& operator<<(std::ostream& os, const RecordIdValue64_t& record);
std::ostream& operator<<(std::ostream& os, const RecordIdValue32_t& record);
std::ostream& operator<<(std::ostream& os, const SizedValue_t& record);

// Moves the stream's read position to offset from the start and returns offset.
uint32_t setReadPosition(std::istream& in, uint32_t offset);

}  // namespace mdf_v3_30

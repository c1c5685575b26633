#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "messages/BigEndian.h"

// Reads the fields of a received response payload one after the other. Every read first checks
// that its bytes are there; when they are not it reads nothing, leaves the target and the
// position unchanged and answers false, so a decoder stops at the first field that does not
// fit and never touches a byte past the payload. Nothing here throws or allocates from a
// length before that length has been checked against the bytes present.
class ResponsePayloadCursor {
 public:
  explicit ResponsePayloadCursor(const std::vector<uint8_t>& payload, size_t offset = 0)
      : data_(payload.data()), size_(payload.size()), offset_(offset < payload.size() ? offset : payload.size()) {}

  size_t remaining() const { return size_ - offset_; }
  bool has(size_t n) const { return n <= remaining(); }
  size_t offset() const { return offset_; }

  bool readUInt8(uint8_t& out) {
    if (!has(1)) return false;
    out = data_[offset_++];
    return true;
  }
  bool readUInt16(uint16_t& out) {
    if (!has(2)) return false;
    out = readUInt16BE(data_ + offset_);
    offset_ += 2;
    return true;
  }
  bool readUInt32(uint32_t& out) {
    if (!has(4)) return false;
    out = readUInt32BE(data_ + offset_);
    offset_ += 4;
    return true;
  }
  bool readInt32(int32_t& out) {
    uint32_t bits = 0;
    if (!readUInt32(bits)) return false;
    out = static_cast<int32_t>(bits);
    return true;
  }
  bool readUInt64(uint64_t& out) {
    if (!has(8)) return false;
    out = readUInt64BE(data_ + offset_);
    offset_ += 8;
    return true;
  }
  // IEEE 754 bit patterns, big-endian like the integers of their width.
  bool readFloat32(float& out) {
    uint32_t bits = 0;
    if (!readUInt32(bits)) return false;
    out = std::bit_cast<float>(bits);
    return true;
  }
  bool readFloat64(double& out) {
    uint64_t bits = 0;
    if (!readUInt64(bits)) return false;
    out = std::bit_cast<double>(bits);
    return true;
  }
  // n bytes taken as characters unchanged (zero bytes included).
  bool readText(size_t n, std::string& out) {
    if (!has(n)) return false;
    out.assign(reinterpret_cast<const char*>(data_ + offset_), n);
    offset_ += n;
    return true;
  }
  // A length prefix of one or two bytes and the text behind it. When the text does not fit,
  // the length prefix stays consumed (the caller stops there anyway) and out stays unchanged.
  bool readText8(std::string& out) {
    uint8_t n = 0;
    return readUInt8(n) && readText(n, out);
  }
  bool readText16(std::string& out) {
    uint16_t n = 0;
    return readUInt16(n) && readText(n, out);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_;
};

// The UTC calendar form "YYYY-MM-DD hh:mm:ss" of whole seconds since 1970; seconds that the
// calendar conversion cannot take are written "<no date>".
std::ostream& writeUtcSeconds(std::ostream& os, int64_t seconds);

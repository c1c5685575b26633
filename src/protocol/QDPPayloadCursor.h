#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "messages/core/BigEndian.h"

// Reads the fields of a received request payload front to back without ever throwing: each
// read checks the bytes it needs first and, when they are not all there, reads nothing,
// leaves the target and the position unchanged and answers false. The decoders turn a false
// into a cleared valid flag.
class QDPPayloadCursor {
 public:
  explicit QDPPayloadCursor(const std::vector<uint8_t>& bytes, size_t offset = 0)
      : bytes_(bytes), offset_(offset < bytes.size() ? offset : bytes.size()) {}

  size_t offset() const { return offset_; }
  size_t remaining() const { return bytes_.size() - offset_; }
  bool has(size_t n) const { return n <= remaining(); }

  bool read(uint8_t& value) {
    if (!has(1)) return false;
    value = bytes_[offset_++];
    return true;
  }
  bool read(uint16_t& value) {
    if (!has(2)) return false;
    value = readUInt16BE(bytes_.data() + offset_);
    offset_ += 2;
    return true;
  }
  bool read(uint32_t& value) {
    if (!has(4)) return false;
    value = readUInt32BE(bytes_.data() + offset_);
    offset_ += 4;
    return true;
  }
  bool read(uint64_t& value) {
    if (!has(8)) return false;
    value = readUInt64BE(bytes_.data() + offset_);
    offset_ += 8;
    return true;
  }
  // The next length bytes as a text.
  bool readText(size_t length, std::string& text) {
    if (!has(length)) return false;
    const char* first = reinterpret_cast<const char*>(bytes_.data() + offset_);
    text.assign(first, length);
    offset_ += length;
    return true;
  }
  bool readBytes(size_t length, std::vector<uint8_t>& out) {
    if (!has(length)) return false;
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + length));
    offset_ += length;
    return true;
  }
  // A text behind a one-byte (N = 1) or two-byte big-endian (N = 2) length. Nothing is taken,
  // the length included, when the text does not fit.
  template <unsigned N>
  bool readPrefixedText(std::string& text) {
    static_assert(N == 1 || N == 2, "a text's length prefix has one or two bytes");
    QDPPayloadCursor probe = *this;
    size_t length = 0;
    if constexpr (N == 1) {
      uint8_t l = 0;
      if (!probe.read(l)) return false;
      length = l;
    } else {
      uint16_t l = 0;
      if (!probe.read(l)) return false;
      length = l;
    }
    if (!probe.readText(length, text)) return false;
    offset_ = probe.offset_;
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t offset_;
};

#pragma once

// Capacity-checked big-endian writing for record writers. A write that does not fit writes
// nothing and marks the writer failed; later writes are dropped too, so a writer checks ok()
// once at the end instead of after every field.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "messages/core/BigEndian.h"

class ByteWriter {
 public:
  ByteWriter(uint8_t* data, size_t capacity) : data_(data), capacity_(data ? capacity : 0) {}

  bool ok() const { return ok_; }
  size_t written() const { return offset_; }
  size_t remaining() const { return capacity_ - offset_; }
  // Just past the last byte written.
  uint8_t* cursor() const { return data_ + offset_; }

  bool writeUInt8(uint8_t v) {
    if (!reserve(1)) return false;
    data_[offset_++] = v;
    return true;
  }
  bool writeUInt16BE(uint16_t v) {
    if (!reserve(2)) return false;
    ::writeUInt16BE(data_ + offset_, v);
    offset_ += 2;
    return true;
  }
  bool writeUInt32BE(uint32_t v) {
    if (!reserve(4)) return false;
    ::writeUInt32BE(data_ + offset_, v);
    offset_ += 4;
    return true;
  }
  bool writeUInt64BE(uint64_t v) {
    if (!reserve(8)) return false;
    ::writeUInt64BE(data_ + offset_, v);
    offset_ += 8;
    return true;
  }
  bool writeBytes(const void* bytes, size_t n) {
    if (!reserve(n)) return false;
    if (n != 0) std::memcpy(data_ + offset_, bytes, n);
    offset_ += n;
    return true;
  }
  bool writeBytes(const std::vector<uint8_t>& bytes) { return writeBytes(bytes.data(), bytes.size()); }
  bool writeString(const std::string& text) { return writeBytes(text.data(), text.size()); }
  // A text led by its length in one byte; a longer text fails the writer rather than being cut.
  bool writeByteCountedString(const std::string& text) {
    if (text.size() > 0xFF) {
      ok_ = false;
      return false;
    }
    return writeUInt8(static_cast<uint8_t>(text.size())) && writeString(text);
  }
  bool writeZeros(size_t n) {
    if (!reserve(n)) return false;
    if (n != 0) std::memset(data_ + offset_, 0, n);
    offset_ += n;
    return true;
  }

 private:
  bool reserve(size_t n) {
    if (!ok_ || n > capacity_ - offset_) {
      ok_ = false;
      return false;
    }
    return true;
  }

  uint8_t* data_;
  size_t capacity_;
  size_t offset_ = 0;
  bool ok_ = true;
};

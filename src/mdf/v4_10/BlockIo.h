#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// Little-endian field writing and bounds-checked field reading shared by the MDF 4.10 blocks.
// Values are put together byte by byte, so the files are the same on every host.
namespace mdf_v4_10 {
namespace blockio {

// Collects the fixed part of a block (header, links, data fields) and hands it to the stream in
// one write.
class FieldWriter {
public:
  void u8(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void u16(uint16_t value) { put(value, 2); }
  void u32(uint32_t value) { put(value, 4); }
  void u64(uint64_t value) { put(value, 8); }
  void i16(int16_t value) { put(static_cast<uint16_t>(value), 2); }
  void i64(int64_t value) { put(static_cast<uint64_t>(value), 8); }
  void f64(double value) {
    uint64_t raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    put(raw, 8);
  }
  void zeros(std::size_t count) { bytes_.append(count, '\0'); }
  void raw(const void* data, std::size_t count) { bytes_.append(static_cast<const char*>(data), count); }
  void links(const std::vector<int64_t>& links) {
    for (int64_t link : links) {
      i64(link);
    }
  }
  std::size_t size() const { return bytes_.size(); }
  void writeTo(std::ostream& out) const { out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size())); }

private:
  void put(uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
      bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
  }
  std::string bytes_;
};

// Reads little-endian fields from the data section of one block. A read past the end gives 0
// and marks the cursor failed; the caller checks ok() once after taking every field.
class FieldReader {
public:
  FieldReader(const std::vector<uint8_t>& bytes, std::size_t position = 0) : bytes_(bytes), position_(position) {}
  uint8_t u8() { return static_cast<uint8_t>(take(1)); }
  uint16_t u16() { return static_cast<uint16_t>(take(2)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }
  uint64_t u64() { return take(8); }
  int16_t i16() { return static_cast<int16_t>(take(2)); }
  int64_t i64() { return static_cast<int64_t>(take(8)); }
  double f64() {
    const uint64_t raw = take(8);
    double value = 0;
    std::memcpy(&value, &raw, sizeof value);
    return value;
  }
  void skip(std::size_t count) {
    if (!fits(count)) {
      ok_ = false;
      return;
    }
    position_ += count;
  }
  std::size_t remaining() const { return ok_ ? bytes_.size() - position_ : 0; }
  std::size_t position() const { return position_; }
  bool ok() const { return ok_; }

private:
  bool fits(std::size_t count) const { return ok_ && count <= bytes_.size() - position_; }
  uint64_t take(int width) {
    if (!fits(static_cast<std::size_t>(width))) {
      ok_ = false;
      return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
      value |= static_cast<uint64_t>(bytes_[position_ + i]) << (8 * i);
    }
    position_ += static_cast<std::size_t>(width);
    return value;
  }
  const std::vector<uint8_t>& bytes_;
  std::size_t position_;
  bool ok_ = true;
};

// Reads exactly count bytes into out, growing it chunk by chunk so that a length field that
// promises more bytes than the stream holds costs no more memory than the bytes that exist.
// A short read leaves the stream failed and returns false.
bool readExactly(std::istream& in, uint64_t count, std::vector<uint8_t>& out);

} // namespace blockio
} // namespace mdf_v4_10

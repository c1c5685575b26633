#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

// Small helpers of the MDF 3.30 block tests: a block's bytes and little-endian fields in them.
namespace mdf3test {

template <class Block>
std::string bytesOf(const Block& block) {
  std::ostringstream out;
  out << block;
  return out.str();
}

inline uint16_t u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) | (static_cast<uint8_t>(b.at(at + 1)) << 8));
}
inline uint32_t u32(const std::string& b, size_t at) { return u16(b, at) | (uint32_t{u16(b, at + 2)} << 16); }
inline uint64_t u64(const std::string& b, size_t at) { return u32(b, at) | (uint64_t{u32(b, at + 4)} << 32); }
inline double f64(const std::string& b, size_t at) {
  const uint64_t bits = u64(b, at);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
// count bytes at at, zero bytes included.
inline std::string field(const std::string& b, size_t at, size_t count) { return b.substr(at, count); }
inline bool allZero(const std::string& b, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (b.at(i) != '\0') return false;
  }
  return true;
}
// A text padded with zero bytes to width.
inline std::string padded(const std::string& text, size_t width) {
  std::string out = text;
  out.resize(width, '\0');
  return out;
}

}  // namespace mdf3test

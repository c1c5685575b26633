#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

// Little-endian field codecs shared by the MDF 3.30 blocks. Numbers are assembled byte by byte,
// so the layout never depends on the host's byte order or on a structure's padding.
namespace mdf_v3_30 {
namespace bytes {

inline void putU16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putU64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putF64(uint8_t* out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  putU64(out, bits);
}
inline uint16_t getU16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }
inline uint32_t getU32(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}
inline uint64_t getU64(const uint8_t* in) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}
inline double getF64(const uint8_t* in) {
  const uint64_t bits = getU64(in);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline void writeBytes(std::ostream& os, const void* data, size_t count) {
  os.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
}
inline void writeU16(std::ostream& os, uint16_t v) {
  uint8_t b[2];
  putU16(b, v);
  writeBytes(os, b, sizeof b);
}
inline void writeU32(std::ostream& os, uint32_t v) {
  uint8_t b[4];
  putU32(b, v);
  writeBytes(os, b, sizeof b);
}
inline void writeU64(std::ostream& os, uint64_t v) {
  uint8_t b[8];
  putU64(b, v);
  writeBytes(os, b, sizeof b);
}
inline void writeF64(std::ostream& os, double v) {
  uint8_t b[8];
  putF64(b, v);
  writeBytes(os, b, sizeof b);
}
inline void writeZeros(std::ostream& os, size_t count) {
  static const char zeros[128] = {};
  while (count > 0) {
    const size_t n = count < sizeof zeros ? count : sizeof zeros;
    os.write(zeros, static_cast<std::streamsize>(n));
    count -= n;
  }
}

// Reads exactly count bytes; a short read sets badbit (and leaves the stream failed), so a caller
// takes the fields only while the stream is good.
inline bool readExact(std::istream& is, void* data, size_t count) {
  if (!is.good()) return false;
  is.read(static_cast<char*>(data), static_cast<std::streamsize>(count));
  if (static_cast<size_t>(is.gcount()) != count) {
    is.setstate(std::ios_base::badbit);
    return false;
  }
  return true;
}

// Copies text into a fixed-length field: the field is zero-filled first, then at most maxCopy
// characters up to the text's end are copied. A null text leaves the field zero.
inline void copyText(char* field, size_t width, const char* text, size_t maxCopy) {
  std::memset(field, 0, width);
  if (text == nullptr) return;
  const size_t n = ::strnlen(text, maxCopy < width ? maxCopy : width);
  std::memcpy(field, text, n);
}

// The two identifier characters as the 16-bit number they form little-endian ("CC" is 17219).
inline uint16_t idNumber(const char id[2]) {
  return static_cast<uint16_t>(static_cast<uint8_t>(id[0]) | (static_cast<uint8_t>(id[1]) << 8));
}

}  // namespace bytes
}  // namespace mdf_v3_30

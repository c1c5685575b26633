/*
 * Builds and takes apart little-endian block bytes by shifting, so the results don't depend on the
 * host's byte order. The other helpers go through le for reading and leBytes for writing.
 */
#include "Mdf4BlockBytes.h"

namespace mdf4test {

std::string header(const char* id, uint64_t length, uint64_t links) {
  return std::string(id, 4) + std::string(4, '\0') + leBytes(length, 8) + leBytes(links, 8);
}

// A field reaching past the end gives a conspicuous constant instead of throwing, so the caller's
// comparison fails with a value that stands out.
uint64_t le(const std::string& bytes, std::size_t offset, int width) {
  if (offset + static_cast<std::size_t>(width) > bytes.size()) {
    return 0xDEADBEEFDEADBEEFull;
  }
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
  }
  return value;
}

// Links are 8 bytes each behind the 24 header bytes: index 2 is read at offset 40.
int64_t link(const std::string& bytes, std::size_t index) {
  return static_cast<int64_t>(le(bytes, 24 + 8 * index, 8));
}

double f64(const std::string& bytes, std::size_t offset) {
  const uint64_t raw = le(bytes, offset, 8);
  double value = 0;
  std::memcpy(&value, &raw, sizeof value);
  return value;
}

std::string headerText(const std::string& bytes) {
  if (bytes.size() < 24) {
    return "short block of " + std::to_string(bytes.size()) + " bytes";
  }
  std::string text = bytes.substr(0, 4) + " " + std::to_string(le(bytes, 8, 8)) + " " + std::to_string(le(bytes, 16, 8));
  if (le(bytes, 4, 4) != 0) {
    text += " reserved-not-zero";
  }
  return text;
}

std::string leBytes(uint64_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i) {
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  return bytes;
}

std::string f64Bytes(double value) {
  uint64_t raw = 0;
  std::memcpy(&raw, &value, sizeof raw);
  return leBytes(raw, 8);
}

} // namespace mdf4test

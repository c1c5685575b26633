#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string_view>
#include <vector>

// MDF 3.30 text block "TX": identifier, 16-bit block size, then the text and one closing zero
// byte, so the block size is the text length + 5. Texts whose block would not fit the 16-bit
// size (more than 65530 bytes) are refused rather than cut, so a stored text never loses its
// zero byte or its size wraps.
namespace mdf_v3_30 {

struct TXBLOCK {
  static constexpr uint16_t kHeaderSize = 4;
  static constexpr size_t kMaxTextLength = 65535 - kHeaderSize - 1;

  char id[2];
  uint16_t blockSize = kHeaderSize + 1;
  // The text followed by its zero byte (empty only after reading a block of size 4 or less).
  std::vector<char> text;

  // Empty text: one zero byte, block size 5.
  TXBLOCK();
  // The count bytes followed by a zero byte. Throws std::length_error when count is more than
  // kMaxTextLength; fits tells beforehand.
  TXBLOCK(const char* bytes, size_t count);
  explicit TXBLOCK(std::string_view text);
  // Reads the identifier, the size and size - 4 text bytes; on a short read the stream is bad.
  explicit TXBLOCK(std::istream& in);

  static bool fits(size_t count) { return count <= kMaxTextLength; }
  // Replaces the text; false (block unchanged) when it does not fit.
  bool setText(const char* bytes, size_t count);
  // The text up to its first zero byte.
  std::string_view textView() const;

  void print(std::ostream& os) const;
};

std::ostream& operator<<(std::ostream& os, const TXBLOCK& block);

}  // namespace mdf_v3_30

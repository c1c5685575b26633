#include "common/FileNameComponent.h"

#include <cstddef>
#include <cstdint>

namespace filenamecomponent {

// The length of the well-formed UTF-8 sequence at text[at], 0 when there is none (RFC 3629:
// no overlong forms, no surrogates, nothing above U+10FFFF).
size_t sequenceLength(std::string_view text, size_t at) {
  const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

}  // namespace filenamecomponent

std::string fileNameComponent(std::string_view text) {
  if (text == "." || text == "..") return "_";
  std::string name;
  name.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<uint8_t>(text[at]);
    const size_t length = filenamecomponent::sequenceLength(text, at);
    // A C1 control is U+0080..U+009F: 0xC2 followed by 0x80..0x9F.
    const bool c1 = length == 2 && c == 0xC2 && static_cast<uint8_t>(text[at + 1]) <= 0x9F;
    if (length == 0 || c1 || c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
      // One "_" per byte of what is refused, so the name keeps its length.
      const size_t refused = length == 0 ? 1 : length;
      name.append(refused, '_');
      at += refused;
      continue;
    }
    name.append(text.substr(at, length));
    at += length;
  }
  return name;
}

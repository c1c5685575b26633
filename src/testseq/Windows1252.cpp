#include "testseq/Windows1252.h"

#include <cstdint>

#include "platform/Utf8.h"

namespace testseq {

namespace {

// Characters of the bytes 0x80..0x9F. The code page leaves five of them undefined (0 here:
// 0x81, 0x8D, 0x8F, 0x90, 0x9D), so no character narrows to those; the C1 control points
// U+0080..U+009F have no place in the code page at all.
constexpr char32_t kHighRow[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};

char windowsByte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  if (cp > 0xFF)
    for (int i = 0; i < 32; ++i)
      if (kHighRow[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::string toWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp;
    if (!platform::decodeUtf8(utf8, pos, cp)) return std::string(utf8);
    out += windowsByte(cp);
  }
  return out;
}

}  // namespace testseq

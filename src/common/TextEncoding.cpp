#include "common/TextEncoding.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/Utf8.h"

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252. The undefined bytes keep the C1
// control point of their own value, so every byte survives the round trip.
constexpr char16_t kHighControlRow[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

char32_t ansiCodePoint(unsigned char b) {
  return (b >= 0x80 && b <= 0x9F) ? kHighControlRow[b - 0x80] : b;
}

// The Windows-1252 byte of a code point, or '?' when the code page has none.
char ansiByte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  if (cp <= 0x9F) return static_cast<char>(cp);  // C1 points, see the header
  for (int i = 0; i < 32; ++i)
    if (kHighControlRow[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::string ansiToUtf8(const char* text) {
  std::string out;
  if (!text) return out;
  size_t n = std::strlen(text);
  out.reserve(n + n / 2);
  for (size_t i = 0; i < n; ++i) platform::appendUtf8(out, ansiCodePoint(static_cast<unsigned char>(text[i])));
  return out;
}

std::string ansiToUtf8(const std::string& text) { return ansiToUtf8(text.c_str()); }

std::string utf8ToAnsi(const char* text) {
  std::string out;
  if (!text) return out;
  size_t n = std::strlen(text);
  out.reserve(n);
  for (size_t pos = 0; pos < n;) {
    char32_t cp;
    if (!platform::decodeUtf8(std::string_view(text, n), pos, cp)) return std::string(text, n);
    out += ansiByte(cp);
  }
  return out;
}

std::string utf8ToAnsi(const std::string& text) { return utf8ToAnsi(text.c_str()); }

std::string wellFormedUtf8(const std::string& text, bool& repaired) {
  repaired = false;
  const std::string_view view(text.c_str());
  std::string out;
  out.reserve(view.size());
  for (size_t pos = 0; pos < view.size();) {
    const size_t start = pos;
    char32_t cp;
    if (platform::decodeUtf8(view, pos, cp)) {
      out.append(view, start, pos - start);
      continue;
    }
    repaired = true;
    platform::appendUtf8(out, ansiCodePoint(static_cast<unsigned char>(view[pos])));
    ++pos;
  }
  return out;
}

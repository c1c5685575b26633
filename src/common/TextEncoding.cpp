#include "common/TextEncoding.h"

#include <cstdint>
#include <cstring>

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

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The Windows-1252 byte of a code point, or '?' when the code page has none.
char ansiByte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  if (cp <= 0x9F) return static_cast<char>(cp);  // C1 points, see the header
  for (int i = 0; i < 32; ++i)
    if (kHighControlRow[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

// Decodes one UTF-8 sequence starting at text[pos]; false when it is not well formed.
bool decodeUtf8(const unsigned char* s, size_t n, size_t& pos, char32_t& cp) {
  unsigned char b = s[pos];
  size_t extra;
  char32_t min;
  if (b < 0x80) {
    cp = b;
    ++pos;
    return true;
  } else if ((b & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, cp = b & 0x07;
  } else {
    return false;  // continuation byte or 0xF8..0xFF where a character must start
  }
  if (n - pos <= extra) return false;  // sequence ends early
  for (size_t i = 1; i <= extra; ++i) {
    unsigned char c = s[pos + i];
    if ((c & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += extra + 1;
  return true;
}

}  // namespace

std::string ansiToUtf8(const char* text) {
  std::string out;
  if (!text) return out;
  size_t n = std::strlen(text);
  out.reserve(n + n / 2);
  for (size_t i = 0; i < n; ++i) appendUtf8(out, ansiCodePoint(static_cast<unsigned char>(text[i])));
  return out;
}

std::string ansiToUtf8(const std::string& text) { return ansiToUtf8(text.c_str()); }

std::string utf8ToAnsi(const char* text) {
  std::string out;
  if (!text) return out;
  size_t n = std::strlen(text);
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  out.reserve(n);
  for (size_t pos = 0; pos < n;) {
    char32_t cp;
    if (!decodeUtf8(s, n, pos, cp)) return std::string(text, n);
    out += ansiByte(cp);
  }
  return out;
}

std::string utf8ToAnsi(const std::string& text) { return utf8ToAnsi(text.c_str()); }

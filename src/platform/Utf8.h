#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 sequences one code point at a time. Header only: the test-sequence client, which links
// nothing else of the system, uses it too.
namespace platform {

// Decodes the sequence that starts at s[pos] and moves pos behind it. False, with pos
// unchanged, for a continuation byte where a character must start, a sequence that ends early
// or carries a byte other than a continuation byte, an overlong form, a surrogate or a value
// above U+10FFFF.
inline bool decodeUtf8(std::string_view s, size_t& pos, char32_t& cp) {
  const auto b = static_cast<unsigned char>(s[pos]);
  size_t extra;
  char32_t min;
  if (b < 0x80) {
    cp = b;
    ++pos;
    return true;
  }
  if ((b & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, cp = b & 0x07;
  } else {
    return false;
  }
  if (s.size() - pos <= extra) return false;
  for (size_t i = 1; i <= extra; ++i) {
    const auto c = static_cast<unsigned char>(s[pos + i]);
    if ((c & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += extra + 1;
  return true;
}

// True when the whole text is well-formed UTF-8.
inline bool isUtf8(std::string_view s) {
  size_t pos = 0;
  char32_t cp;
  while (pos < s.size())
    if (!decodeUtf8(s, pos, cp)) return false;
  return true;
}

// Appends the UTF-8 form of a code point up to U+10FFFF.
inline void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace platform

#pragma once

#include <cstdint>
#include <string>

// Test documents in the encodings an XML parser reads and a byte pattern does not: in UTF-16
// every ASCII character is followed or preceded by a zero byte, and in EBCDIC (IBM037) "<" is
// 0x4C. The hostile-input tests write the same document in each of them.
namespace xmltest {

enum class Encoding { Utf8, Utf16LittleWithBom, Utf16Big, Ibm037 };

inline constexpr Encoding kEveryEncoding[] = {Encoding::Utf8, Encoding::Utf16LittleWithBom, Encoding::Utf16Big,
                                              Encoding::Ibm037};

inline const char* encodingLabel(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf16LittleWithBom: return "UTF-16 little-endian with BOM";
    case Encoding::Utf16Big: return "UTF-16 big-endian";
    case Encoding::Ibm037: return "IBM037";
  }
  return "";
}

// ASCII 0x00..0x7F in code page 037, as Python's cp037 codec has it.
inline constexpr uint8_t kAsciiToIbm037[128] = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1, 0x07,
};

// The document `body` (ASCII, without an XML declaration) with a declaration naming the
// encoding, written in that encoding.
inline std::string encodeDocument(const std::string& body, Encoding encoding) {
  static const char* const names[] = {"UTF-8", "UTF-16", "UTF-16BE", "IBM037"};
  const std::string text =
      std::string("<?xml version=\"1.0\" encoding=\"") + names[static_cast<int>(encoding)] + "\"?>\n" + body;
  std::string out;
  switch (encoding) {
    case Encoding::Utf8:
      return text;
    case Encoding::Utf16LittleWithBom:
      out = "\xFF\xFE";
      for (char c : text) {
        out += c;
        out += '\0';
      }
      return out;
    case Encoding::Utf16Big:
      for (char c : text) {
        out += '\0';
        out += c;
      }
      return out;
    case Encoding::Ibm037:
      for (char c : text) out += static_cast<char>(kAsciiToIbm037[static_cast<unsigned char>(c) & 0x7F]);
      return out;
  }
  return out;
}

}  // namespace xmltest

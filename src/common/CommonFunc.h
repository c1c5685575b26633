#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Static helpers for files, folders, archives, free disk space, known folders and texts.
// Paths are UTF-8 texts and go to the file system as they are; "/" is appended as separator,
// and both "/" and "\" are accepted where a path is taken apart.
class CommonFunc {
 public:
  CommonFunc() = delete;

  // ---- files and folders


  // ---- archives


  // ---- texts, numbers and system

  // Splits a text at a delimiter: the whole delimiter text (wholeDelimiter) or any one of its
  // characters. A trailing delimiter adds no empty last piece; an empty text gives no piece;
  // an empty delimiter gives the text as the only piece.
  static std::vector<std::string> splitString(const std::string& text, const std::string& delimiter,
                                              bool wholeDelimiter);

  // Prefix and suffix tests; without caseSensitive only A..Z and a..z are folded.
  static bool startsWith(const std::string& text, const std::string& prefix, bool caseSensitive);
  static bool endsWith(const std::string& text, const std::string& suffix, bool caseSensitive);
  // Removes C-locale white space (blank, TAB, LF, VT, FF, CR) from both ends.
  static void trim(std::string& text);
  // Decimal, without grouping or padding.
  static std::string toString(uint64_t value);

  // Compares dotted version texts piece by piece as decimal numbers ("10.0" > "9.9", "1.a"
  // equals "1.0"): 0 equal, 1 first greater, 2 second greater. maxParts (-1 for all) stops
  // after that many equal pieces (0 acts as 1); with all common pieces equal, more pieces is
  // greater ("1.2.0" > "1.2").
  static int32_t compareVersions(const std::string& first, const std::string& second, int32_t maxParts = -1);

  // UTF-8 to Windows-1252 (see utf8ToAnsi): "?" for characters the code page lacks, text
  // that is not valid UTF-8 unchanged.
  static std::string fromUtf8(const std::string& text);
  static std::string fromUtf8(const char* text);
  static std::string utf8ToAnsi(const std::string& text) { return fromUtf8(text); }

  // 16- and 32-bit values at bytes[position]; littleEndian: the first byte is the least
  // significant, else the most significant. The caller guarantees that the bytes exist.
  static uint16_t readUInt16(const uint8_t* bytes, int32_t position, bool littleEndian);
  static uint32_t readUInt32(const uint8_t* bytes, int32_t position, bool littleEndian);
  static uint16_t readUInt16(const char* bytes, int32_t position, bool littleEndian) {
    return readUInt16(reinterpret_cast<const uint8_t*>(bytes), position, littleEndian);
  }
  static uint32_t readUInt32(const char* bytes, int32_t position, bool littleEndian) {
    return readUInt32(reinterpret_cast<const uint8_t*>(bytes), position, littleEndian);
  }
  // Appends the value's two bytes, low byte first when littleEndian.
  static void appendUInt16(uint16_t value, std::vector<uint8_t>& bytes, bool littleEndian);
  static void writeUInt16(uint16_t value, std::vector<uint8_t>& bytes, bool littleEndian) {
    appendUInt16(value, bytes, littleEndian);
  }

  // part / total * 100, truncated toward zero; 0 when total is 0.
  static int64_t calcPercentage(uint64_t part, uint64_t total);
  // A size in GiB as whole decimal GB (10^9 bytes), rounded: 32 gives 34, 64 gives 69.
  static uint64_t convertGiBToGB(uint64_t value);

  // The host's time zone as a POSIX rule with the placeholder names "XXX" and "YYY", for
  // example "XXX-1YYY-2,M3.5.0/2:0:0,M10.5.0/3:0:0" for Central European time or
  // "XXX-5:30" for India. Taken from $TZ or /etc/localtime; "XXX0" when neither can be read.
  static std::string getPosixTimeZone();
};

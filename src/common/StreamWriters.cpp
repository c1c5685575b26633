/*
 * Text output helpers for bytes, strings, enum values and flag lists, writing to a stream the
 * caller supplies and, apart from quotedString, returning it for chaining. Functions that need
 * hexadecimal or zero fill set them under a FormatGuard, so the caller's settings come back on
 * return; printBytes instead works with whatever format the stream already has. The
 * pointer-and-count and vector forms of writeHexDump both end in the pointer-range form.
 */
#include "common/StreamWriters.h"

#include <cstdint>
#include <iomanip>
#include <sstream>

namespace {

// Saves a stream's format flags and fill and puts them back when it goes out of scope.
class FormatGuard {
 public:
  // The field width is not saved: setw holds for the next formatted output only.
  explicit FormatGuard(std::ostream& os) : os_(os), flags_(os.flags()), fill_(os.fill()) {}
  ~FormatGuard() {
    os_.flags(flags_);
    os_.fill(fill_);
  }
  FormatGuard(const FormatGuard&) = delete;
  FormatGuard& operator=(const FormatGuard&) = delete;

 private:
  std::ostream& os_;
  std::ios_base::fmtflags flags_;
  char fill_;
};

bool isPrintableAscii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

std::ostream& writeHexDump(std::ostream& os, const uint8_t* first, const uint8_t* last, const char* prefix,
                           size_t bytesPerLine, int offsetMode, bool finalLineEnd) {
  FormatGuard guard(os);
  // Replaces all flags, so a base prefix or upper case set by the caller does not leak into the
  // dump. With internal, the zero fill of an address goes between "0x" and its digits.
  os.flags(std::ios_base::internal | std::ios_base::fixed | std::ios_base::hex);
  os.fill('0');
  // The modulo below must not divide by zero; with SIZE_MAX only counter 0 starts a line.
  if (bytesPerLine == 0) bytesPerLine = SIZE_MAX;  // no line length: everything on one line
  // Without bytes, one line with offset 00000000 is written whatever offsetMode says. It carries
  // its own line end, so finalLineEnd adds a second.
  if (first == last || !first) {
    if (prefix) os << prefix;
    os << ' ' << std::setw(8) << 0 << ":\n";
  } else {
    size_t counter = 0;
    for (const uint8_t* p = first; p != last; ++p, ++counter) {
      // With 20 bytes at 16 per line, counters 0 and 16 start lines, which offsetMode 2 labels
      // 00000000 and 00000010.
      if (counter % bytesPerLine == 0) {
        if (counter != 0) os << '\n';
        if (prefix) os << prefix;
        if (prefix && offsetMode != 0) os << ' ';
        if (offsetMode == 1) {
          // Width 18 is "0x" and 16 digits.
          os << std::setw(18) << static_cast<const void*>(p) << ": ";
        } else if (offsetMode == 2) {
          os << std::setw(8) << counter << ": ";
        }
      }
      // Without the cast the byte would be written as a character.
      os << ' ' << std::setw(2) << static_cast<unsigned>(*p);
    }
  }
  if (finalLineEnd) os << std::endl;
  return os;
}

std::ostream& writeHexDump(std::ostream& os, const std::vector<uint8_t>& bytes, const char* prefix,
                           size_t bytesPerLine, int offsetMode, bool finalLineEnd) {
  return writeHexDump(os, bytes.data(), bytes.data() + bytes.size(), prefix, bytesPerLine, offsetMode,
                      finalLineEnd);
}

std::ostream& writeHexDump(std::ostream& os, const uint8_t* bytes, size_t count, const char* prefix,
                           size_t bytesPerLine, int offsetMode, bool finalLineEnd) {
  // A null pointer is passed on as an empty range, without adding count to it.
  return writeHexDump(os, bytes, bytes ? bytes + count : bytes, prefix, bytesPerLine, offsetMode, finalLineEnd);
}

// The caller chooses base and fill: bytes 10 and 255 give "0a ff" with hex and a '0' fill, but "10
// 255" on a fresh stream.
std::ostream& printBytes(std::ostream& os, std::span<const uint8_t> bytes) {
  bool first = true;
  for (const uint8_t b : bytes) {
    if (!first) os << ' ';
    first = false;
    os << std::setw(2) << static_cast<unsigned>(b);
  }
  return os;
}

std::ostream& writeQuotedString(std::ostream& os, const std::string& text) {
  FormatGuard guard(os);
  os.flags(std::ios_base::hex);
  os.fill('0');
  // One character is quoted like a C character literal, any other length, zero included, like a
  // string.
  const char quote = text.size() == 1 ? '\'' : '"';
  os << quote;
  for (char ch : text) {
    switch (ch) {
      case '\0': os << "\\0"; break;
      case '\a': os << "\\a"; break;
      case '\b': os << "\\b"; break;
      case '\t': os << "\\t"; break;
      case '\n': os << "\\n"; break;
      case '\v': os << "\\v"; break;
      case '\f': os << "\\f"; break;
      case '\r': os << "\\r"; break;
      case '\\': os << "\\\\"; break;
      default:
        if (isPrintableAscii(static_cast<unsigned char>(ch))) {
          os << ch;
        } else {
          // Going through unsigned char keeps a negative char from being sign-extended: 0xE9 gives
          // \xe9, not \xffffffe9.
          os << "\\x" << std::setw(2) << static_cast<unsigned>(static_cast<unsigned char>(ch));
        }
    }
  }
  os << quote;
  return os;
}

std::string quotedString(const std::string& text) {
  std::ostringstream ss;
  writeQuotedString(ss, text);
  return ss.str();
}

std::ostream& writePrintable(std::ostream& os, const std::string& text) {
  // Works byte by byte, so a two-byte UTF-8 character becomes two dots.
  for (char ch : text) os << (isPrintableAscii(static_cast<unsigned char>(ch)) ? ch : '.');
  return os;
}

std::ostream& writeUnknownEnumValue(std::ostream& os, int32_t value) {
  FormatGuard guard(os);
  os.flags(std::ios_base::hex);
  // The unsigned cast shows negative values as their 32-bit pattern: -1 gives 0xffffffff.
  os << "<unknown: 0x" << static_cast<uint32_t>(value) << '>';
  return os;
}

std::ostream& writeFlagNames(std::ostream& os, std::span<const FlagNameEntry> flags, const char* separator,
                             const char* noneText) {
  bool written = false;
  for (const FlagNameEntry& f : flags) {
    if (!f.flag) continue;
    // The separator depends on what was written, not on the position in the list: with A and C set
    // and B not, "|" gives "A|C".
    if (written && separator) os << separator;
    os << (f.name ? f.name : "");
    written = true;
  }
  if (!written && noneText) os << noneText;
  return os;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

// Stream writers of the message text forms and of log and debug output. Each returns the
// stream; each that changes the stream's format flags or fill restores both before it
// returns.

// Hexadecimal dump of the bytes [first, last): every byte as a blank and two lower-case
// digits; a new line (line feed, then the prefix when not null) every bytesPerLine bytes.
// offsetMode 0 writes no offset at line starts, 1 the byte's address (field of 18, "0"
// padded), 2 the byte count so far (8 hex digits); with a prefix and an offset a blank
// separates them, and ": " follows the offset. An empty range writes the prefix, " 00000000:"
// and a line end. finalLineEnd adds a line end (and flushes) at the end.
std::ostream& writeHexDump(std::ostream& os, const uint8_t* first, const uint8_t* last, const char* prefix,
                           size_t bytesPerLine, int offsetMode, bool finalLineEnd);
std::ostream& writeHexDump(std::ostream& os, const std::vector<uint8_t>& bytes, const char* prefix,
                           size_t bytesPerLine, int offsetMode, bool finalLineEnd);
std::ostream& writeHexDump(std::ostream& os, const uint8_t* bytes, size_t count, const char* prefix,
                           size_t bytesPerLine, int offsetMode, bool finalLineEnd);

// The text as a quoted literal: apostrophes around a one-character text, double quotes
// otherwise (the quote itself is not escaped); NUL, BEL, BS, TAB, LF, VT, FF, CR and
// backslash as C escapes ("\0", "\a" ...), other printable ASCII as it is, every other byte
// as "\x" and two lower-case hex digits.
std::ostream& writeQuotedString(std::ostream& os, const std::string& text);
std::string quotedString(const std::string& text);

// The bytes as numbers separated by single blanks, each in a field two characters wide, in
// the base and fill the caller set on the stream (hexadecimal pairs: std::hex and fill '0').
// Nothing before the first or after the last; an empty range writes nothing.
std::ostream& printBytes(std::ostream& os, std::span<const uint8_t> bytes);

// Each byte as itself when printable ASCII (0x20..0x7E), otherwise ".".
std::ostream& writePrintable(std::ostream& os, const std::string& text);

// "<unknown: 0x" + the value's 32 bits in lower-case hex without padding + ">".
std::ostream& writeUnknownEnumValue(std::ostream& os, int32_t value);

// One named flag of a flag list; a non-zero flag means set.
struct FlagNameEntry {
  uint8_t flag;
  const char* name;
};

// The names of the set flags in order, separated by separator (null counts as empty); when
// none was written and noneText is not null, noneText.
std::ostream& writeFlagNames(std::ostream& os, std::span<const FlagNameEntry> flags, const char* separator,
                             const char* noneText);

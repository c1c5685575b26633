/*
 * Checks the exact text that the stream writers produce for hex dumps, quoted strings, enum and
 * flag names, byte sizes and byte lists. Many of these writers need to change the base, fill or
 * width of a stream that belongs to the caller. MarkedStream therefore starts with an unusual
 * format, and its expectUnchanged is called after the writer to see that flags and fill are as
 * before. printBytes and ByteSize are the contrast: they take their format from the caller's
 * stream.
 */
#include "common/StreamWriters.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <sstream>

#include "common/ByteSize.h"

namespace {

// A stream in an unusual format, to see that the writers put it back.
struct MarkedStream {
  std::ostringstream os;
  MarkedStream() {
    os << std::showbase << std::uppercase << std::left;
    os.fill('*');
  }
  void expectUnchanged() {
    // dec and skipws are what a new stream starts with; the other three come from the constructor.
    // The comparison is exact, so a leftover std::hex would fail it.
    EXPECT_EQ(os.flags(), std::ios_base::dec | std::ios_base::skipws | std::ios_base::showbase |
                              std::ios_base::uppercase | std::ios_base::left);
    EXPECT_EQ(os.fill(), '*');
  }
};

// Values equal their index, so in a dump each byte shows its own offset: the second line of the
// 18-byte case starts at 00000010 with byte 10.
std::vector<uint8_t> sequence(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}

}  // namespace

TEST(HexDump, Layouts) {
  // Without data the dump is still one line with a zero offset, ended by a newline even when
  // lineEnd is false and even in mode 0, which otherwise shows no offsets. With data, lineEnd
  // decides only about the newline after the last line; those between lines stay. A perLine of the
  // largest size_t keeps everything on one line.
  struct Case {
    size_t count;
    const char* prefix;
    size_t perLine;
    int mode;
    bool lineEnd;
    std::string out;
  } cases[] = {
      {16, "P", 16, 2, true, "P 00000000:  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n"},
      {0, "[ERROR] ", 16, 0, false, "[ERROR]  00000000:\n"},
      {0, nullptr, 16, 0, false, " 00000000:\n"},
      {5, "[ERROR] ", 2, 0, true, "[ERROR]  00 01\n[ERROR]  02 03\n[ERROR]  04\n"},
      {18, nullptr, 16, 2, false,
       "00000000:  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n00000010:  10 11"},
      {3, "  data =", std::numeric_limits<size_t>::max(), 0, false, "  data = 00 01 02"},
  };
  for (const auto& c : cases) {
    MarkedStream s;
    writeHexDump(s.os, sequence(c.count), c.prefix, c.perLine, c.mode, c.lineEnd);
    EXPECT_EQ(s.os.str(), c.out);
    s.expectUnchanged();
  }
}

TEST(HexDump, AddressModeUsesAFieldOf18) {
  std::vector<uint8_t> bytes = sequence(2);
  std::ostringstream os;
  writeHexDump(os, bytes.data(), bytes.size(), nullptr, 16, 1, false);
  const std::string out = os.str();
  // The address differs from run to run, so only its shape is checked: 18 characters starting with
  // "0x", then the 8 characters of ":  00 01".
  ASSERT_EQ(out.size(), 18u + 2 + 6);
  EXPECT_EQ(out.substr(0, 2), "0x");
  EXPECT_EQ(out.substr(18), ":  00 01");
}

TEST(QuotedString, QuotesAndEscapes) {
  // A text of exactly one byte gets single quotes, any other length, also 0, double ones. Quotes
  // inside are not escaped, but a backslash is; bytes without a short escape, such as 0x01 and
  // 0xFF, become \x and two lower-case digits.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a", "'a'"},
      {"a\"b", "\"a\"b\""},
      {"\x01", "'\\x01'"},
      {std::string("\0\a\b\t\n\v\f\r\\", 9), "\"\\0\\a\\b\\t\\n\\v\\f\\r\\\\\""},
      {"\xFF~ ", "\"\\xff~ \""},
      {"", "\"\""},
      {"'", "'''"},
  };
  for (const auto& c : cases) {
    MarkedStream s;
    writeQuotedString(s.os, c.in);
    EXPECT_EQ(s.os.str(), c.out);
    s.expectUnchanged();
    EXPECT_EQ(quotedString(c.in), c.out);
  }
}

TEST(StreamWriters, PrintableUnknownEnumAndFlagNames) {
  std::ostringstream os;
  // The explicit length of 6 keeps the NUL in the text; NUL, 0x7F and 0x80 each become one dot.
  writePrintable(os, std::string("ab\0\x7F\x80~", 6));
  EXPECT_EQ(os.str(), "ab...~");

  MarkedStream s;
  writeUnknownEnumValue(s.os, 255);
  s.os << ' ';
  writeUnknownEnumValue(s.os, -1);
  // Written by the stream itself: "10" and not "0XA" shows that the base is decimal again.
  s.os << ' ' << 10;
  EXPECT_EQ(s.os.str(), "<unknown: 0xff> <unknown: 0xffffffff> 10");
  s.expectUnchanged();

  // An entry with value 0 is skipped, and the list's order is kept: A and D share the value 1 and
  // both appear. noneText is used when no entry is left; a null separator or noneText writes
  // nothing.
  const FlagNameEntry flags[] = {{1, "A"}, {0, "B"}, {2, "C"}, {1, "D"}};
  const FlagNameEntry none[] = {{0, "A"}};
  struct Case {
    std::span<const FlagNameEntry> list;
    const char* sep;
    const char* noneText;
    std::string out;
  } cases[] = {
      {flags, ", ", "none", "A, C, D"},
      {flags, nullptr, nullptr, "ACD"},
      {none, ", ", "none", "none"},
      {none, ", ", nullptr, ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    writeFlagNames(out, c.list, c.sep, c.noneText);
    EXPECT_EQ(out.str(), c.out);
  }
}

TEST(ByteSize, UnitsWidthAndBlank) {
  // The count is divided by 1024 per unit up to TiB, the last one, so 2^50 gives 1024TiB.
  // std::internal asks for a blank before the unit: 1536 becomes "1.5 KiB", 7 characters, which a
  // width of 9 pads with two blanks in front.
  struct Case {
    uint64_t count;
    bool fixed;
    int precision;
    bool internal;
    int width;
    std::string out;
  } cases[] = {
      {0, false, 6, false, 0, "0B"},
      {1023, false, 6, false, 0, "1023B"},
      {1024, false, 6, false, 0, "1KiB"},
      {1536, true, 1, true, 0, "1.5 KiB"},
      {1536, true, 1, false, 0, "1.5KiB"},
      {1536, true, 1, true, 9, "  1.5 KiB"},  // the width covers number and unit
      {1536, true, 1, true, 3, "1.5 KiB"},    // too narrow for the unit: left to the number
      {uint64_t{3} << 30, false, 6, false, 0, "3GiB"},
      {uint64_t{1} << 50, false, 6, false, 0, "1024TiB"},
  };
  for (const auto& c : cases) {
    std::ostringstream os;
    if (c.fixed) os << std::fixed;
    if (c.internal) os << std::internal;
    os << std::setprecision(c.precision) << std::setw(c.width) << ByteSize{c.count};
    EXPECT_EQ(os.str(), c.out) << c.count;
  }
}

namespace StreamWritersPrintBytesTest {
namespace {

TEST(PrintBytes, WritesPairsInTheCallersBaseAndFill) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool hex;
    const char* expected;
  };
  // Each byte is a number in a field of two, padded with the caller's fill: 7 becomes " 7" in
  // decimal, while 200 is wider and takes three.
  const Case cases[] = {
      {{0x0A, 0xFF}, true, "0a ff"},
      {{0x05}, true, "05"},
      {{}, true, ""},
      {{7, 200}, false, " 7 200"},
  };
  for (const Case& c : cases) {
    std::ostringstream os;
    if (c.hex) os << std::hex << std::setfill('0');
    printBytes(os, c.bytes);
    EXPECT_EQ(os.str(), c.expected);
  }
}

}  // namespace
}  // namespace StreamWritersPrintBytesTest

/*
 * Checks the text, version, byte-order, number and encoding helpers of CommonFunc, largely through
 * tables whose rows pair an input with its expected result. The tests touch no files and share no
 * state, so their order doesn't matter. Many rows pin down edge behaviour, such as overflow and
 * malformed input.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/CommonFunc.h"

TEST(CommonFuncText, StartsWithAndEndsWith) {
  struct Case {
    std::string text, affix;
    bool caseSensitive, starts, ends;
  } cases[] = {
      {"DATA.ZIP", ".zip", false, false, true},
      {"DATA.ZIP", ".zip", true, false, false},
      {"rdb.sqlite", "RDB", false, true, false},
      {"zip", ".zip", false, false, false},  // affix longer than the text
      {"abc", "", true, true, true},
      {"\xC4x", "\xE4X", false, false, false},  // only A..Z fold
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommonFunc::startsWith(c.text, c.affix, c.caseSensitive), c.starts) << c.text << " " << c.affix;
    EXPECT_EQ(CommonFunc::endsWith(c.text, c.affix, c.caseSensitive), c.ends) << c.text << " " << c.affix;
  }
}

TEST(CommonFuncText, TrimAndToString) {
  struct Case {
    std::string in, out;
  } cases[] = {{" \t\n\v\f\ra b\r\n", "a b"}, {"   ", ""}, {"", ""}, {"\xA0x\xA0", "\xA0x\xA0"}};
  // Taken by value because trim changes its argument in place.
  for (auto c : cases) {
    CommonFunc::trim(c.in);
    EXPECT_EQ(c.in, c.out);
  }
  EXPECT_EQ(CommonFunc::toString(0), "0");
  EXPECT_EQ(CommonFunc::toString(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
}

TEST(CommonFuncText, CompareVersions) {
  struct Case {
    std::string a, b;
    int32_t maxParts, result;
  } cases[] = {
      {"5.0.4.1002", "5.0.4.1002", -1, 0},
      {"5.0.4.1002", "5.0.4.999", -1, 1},
      {"10.0", "9.9", -1, 1},  // numeric, not textual
      {"1.2", "1.2.0", -1, 2},
      {"1.2.7", "1.2.3", 2, 0},
      {"1.2.7", "1.2.3", 3, 1},
      {"2.3", "1.9", 0, 1},
      {"1.2.7", "1.3.3", 0, 0},  // 0 behaves as 1
      {"1.a", "1.0", -1, 0},
      {" 2", "+2", -1, 0},  // white space and sign as atoi reads them
      {"1.2.", "1.2", -1, 0},  // a trailing "." adds no piece here
      {"", "1", -1, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommonFunc::compareVersions(c.a, c.b, c.maxParts), c.result) << c.a << " vs " << c.b;
    // The result is 0 for equal, 1 if the first version is higher and 2 if the second is. 3 -
    // result therefore swaps 1 and 2, which is what exchanging the arguments must do.
    const int32_t mirrored = c.result == 0 ? 0 : 3 - c.result;
    EXPECT_EQ(CommonFunc::compareVersions(c.b, c.a, c.maxParts), mirrored) << c.b << " vs " << c.a;
  }
}

TEST(CommonFuncText, ByteOrderReadsAndAppends) {
  const uint8_t bytes[] = {0xFF, 1, 2, 3, 4};
  // Reads from offset 1, so the bytes are 1 and 2: 1 * 256 + 2 = 258 with the high byte first, 2 *
  // 256 + 1 = 513 with the low byte first.
  EXPECT_EQ(CommonFunc::readUInt16(bytes, 1, false), 258);
  EXPECT_EQ(CommonFunc::readUInt16(bytes, 1, true), 513);
  EXPECT_EQ(CommonFunc::readUInt32(bytes, 1, false), 0x01020304u);
  EXPECT_EQ(CommonFunc::readUInt32(bytes, 1, true), 0x04030201u);
  // Where char is signed, 0xFF would widen to 0xFFFFFFFF and spoil the upper bytes unless it is
  // converted to unsigned first.
  EXPECT_EQ(CommonFunc::readUInt32(reinterpret_cast<const char*>(bytes), 0, true), 0x030201FFu);
  std::vector<uint8_t> out{9};
  CommonFunc::appendUInt16(0x1234, out, true);
  CommonFunc::appendUInt16(0x1234, out, false);
  EXPECT_EQ(out, (std::vector<uint8_t>{9, 0x34, 0x12, 0x12, 0x34}));
}

TEST(CommonFuncText, PercentageAndGigabytes) {
  const uint64_t max64 = std::numeric_limits<uint64_t>::max();
  // Percentages are cut, not rounded (2 of 3 gives 66), and a total of 0 gives 0. With max64 a
  // plain part * 100 would overflow; a result too large for int64_t is clamped.
  struct Case {
    uint64_t part, total;
    int64_t percent;
  } cases[] = {{1, 3, 33}, {0, 0, 0}, {5, 0, 0}, {2, 3, 66}, {3, 2, 150}, {max64, max64, 100},
               {max64, 1, std::numeric_limits<int64_t>::max()}};
  for (const auto& c : cases) EXPECT_EQ(CommonFunc::calcPercentage(c.part, c.total), c.percent) << c.part << "/" << c.total;
  // Rounds to the nearest: 32 * 1.073741824 = 34.36 gives 34, and 64 gives 68.72, so 69.
  EXPECT_EQ(CommonFunc::convertGiBToGB(32), 34u);
  EXPECT_EQ(CommonFunc::convertGiBToGB(64), 69u);
  EXPECT_EQ(CommonFunc::convertGiBToGB(0), 0u);
  EXPECT_EQ(CommonFunc::convertGiBToGB(max64), max64);
}

TEST(CommonFuncText, FromUtf8) {
  EXPECT_EQ(CommonFunc::fromUtf8(""), "");
  // The euro sign maps to 0x80, as in Windows-1252; a character with no place there becomes "?".
  EXPECT_EQ(CommonFunc::fromUtf8("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xE4\xB8\xAD"), "Gr\xFC\xDF \x80 ?");
  // 0xC3 must be followed by a continuation byte and 0x28 isn't one, so the malformed input comes
  // back unchanged.
  EXPECT_EQ(CommonFunc::fromUtf8(std::string("\xC3\x28")), "\xC3\x28");
}

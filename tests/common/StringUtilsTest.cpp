/*
 * Checks the string helpers with tables of inputs and expected results: trimming, splitting,
 * replacing, version comparison, integer roots, bit lists, number parsing and length-prefixed
 * appends. Where a reference exists, the results are held against it: std::sqrt for the roots,
 * strtoll and strtoull for the integers. Helpers that work in place are also checked for returning
 * the very object they were given or for keeping what a vector already held.
 */
#include "common/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using Pieces = std::vector<std::string>;

TEST(StringUtils, TrimRight) {
  EXPECT_EQ(trimRight("value \t\r\n", " \t\r\n"), "value");
  EXPECT_EQ(trimRight("   ", " "), "");
  EXPECT_EQ(trimRight(" a b ", " "), " a b");
  std::string s = "x\r\n\r\n";
  // Comparing addresses shows that the caller's own string comes back, not a copy.
  EXPECT_EQ(&trimRightInPlace(s, "\r\n"), &s);
  EXPECT_EQ(s, "x");
}

TEST(StringUtils, SplitByCharKeepsEveryPiece) {
  // The number of pieces is the number of separators plus one, so even an empty text gives one
  // empty piece.
  struct Case {
    std::string text;
    Pieces out;
  } cases[] = {{"", {""}}, {"a;;b;", {"a", "", "b", ""}}, {"a", {"a"}}, {";", {"", ""}}};
  for (const auto& c : cases) EXPECT_EQ(splitByChar(c.text, ';'), c.out) << c.text;
  // The form with an output vector appends and does not clear it first.
  Pieces into{"keep"};
  splitByChar("x;y", ';', into);
  EXPECT_EQ(into, (Pieces{"keep", "x", "y"}));
}

// Unlike splitByChar, a run of white space counts as one separator and no empty pieces arise, so
// blank text gives an empty list.
TEST(StringUtils, SplitWhitespace) {
  EXPECT_EQ(splitWhitespace("  a \t b\n"), (Pieces{"a", "b"}));
  EXPECT_EQ(splitWhitespace(" \v\f\r "), Pieces{});
  EXPECT_EQ(splitWhitespace(""), Pieces{});
  EXPECT_EQ(splitWhitespace("\xA0x\xA0"), Pieces{"\xA0x\xA0"});  // high bytes are not white space
}

TEST(StringUtils, ReplaceAll) {
  struct Case {
    std::string text, search, replacement, out;
  } cases[] = {
      {"a.b.c", ".", "::", "a::b::c"},
      {"aaa", "a", "aa", "aaaaaa"},  // a replacement is never scanned again
      {"abcabc", "abc", "", ""},
      {"xyz", "q", "r", "xyz"},
      {"text", "", "r", "text"},  // empty search text: unchanged, and it ends
  };
  for (auto c : cases) {
    std::string t = c.text;
    EXPECT_EQ(&replaceAll(t, c.search, c.replacement), &t);
    EXPECT_EQ(t, c.out) << c.text << " / " << c.search;
  }
}

TEST(StringUtils, CompareVersionTexts) {
  // Pieces are compared as numbers, so 1002 is above 999 although "9" sorts after "1". Only
  // leading digits count: "3rc1" equals "3", and "x" is 0. When all shared pieces are equal, the
  // text with more pieces is greater. limit is how many pieces are compared, with -1 for all:
  // 2.1.7 and 2.1.9 are equal at 2 and differ at 3.
  struct Case {
    std::string a, b;
    int8_t limit;
    int result;
  } cases[] = {
      {"5.0.4.1002", "5.0.4.999", -1, 1},
      {"1.2", "1.2.0", -1, -1},
      {"2.1.7", "2.1.9", 2, 0},
      {"2.1.7", "2.1.9", 3, -1},
      {"2.1.7", "2.2.9", 0, 0},  // 0 acts as 1
      {"10.0", "9.9", -1, 1},
      {"3rc1", "3", -1, 0},
      {"x", "0", -1, 0},
      {"1.2.", "1.2", -1, 1},  // a trailing "." is an empty (0) piece
      {"", "", -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersionTexts(c.a, c.b, c.limit), c.result) << c.a << " vs " << c.b;
    // Swapping the two texts must exactly negate the result.
    EXPECT_EQ(compareVersionTexts(c.b, c.a, c.limit), -c.result) << c.b << " vs " << c.a;
  }
}

TEST(StringUtils, IntegerSqrtRoundsToNearest) {
  struct Case {
    // 2 has the root 1.41 and gives 1, 3 has 1.73 and gives 2. The largest value rounds up to
    // 65536, which no longer fits 16 bits.
    uint32_t value, root;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {10, 3}, {99, 10}, {1000000, 1000}, {0xFFFFFFFFu, 65536}};
  for (const auto& c : cases) EXPECT_EQ(integerSqrt(c.value), c.root) << c.value;
  // Against the exact root over a spread of values, with and without a starting guess.
  for (uint64_t v = 5; v <= 0xFFFFFFFFull; v = v * 3 / 2 + 7) {
    // v runs 5, 14, 28, 49 and so on; it is 64 bits wide so that v * 3 can pass 2^32 without
    // wrapping and the loop ends.
    const auto value = static_cast<uint32_t>(v);
    const auto exact = static_cast<uint32_t>(std::llround(std::sqrt(static_cast<double>(value))));
    EXPECT_NEAR(integerSqrt(value), exact, 1) << value;
    EXPECT_NEAR(integerSqrt(value, exact), exact, 1) << value;
  }
  // Guesses that would overflow the iteration (or make it divide by zero) are ignored.
  EXPECT_EQ(integerSqrt(100, uint64_t{1} << 63), 10u);
  EXPECT_EQ(integerSqrt(100, ~uint64_t{0}), 10u);
}

TEST(StringUtils, BitIndexList) {
  // 0x29 is 32 + 8 + 1, hence bits 5, 3 and 0, listed from the lowest up.
  EXPECT_EQ(bitIndexList(0x29, ", "), "0, 3, 5");
  EXPECT_EQ(bitIndexList(0, ", "), "");
  EXPECT_EQ(bitIndexList(uint64_t{1} << 63 | 1, "|"), "0|63");
  // A null separator joins the numbers directly: bits 1 and 2 read "12".
  EXPECT_EQ(bitIndexList(6, nullptr), "12");
}

// The number readers behave as the C library's strtoll/strtoull in the "C" locale.
TEST(StringUtils, IntegerPrefixesMatchTheCLibrary) {
  // Base 0 takes the base from the prefix: "010" is 8 there but 10 in base 10, and "08" stops at
  // the 8 and gives 0. Values out of range are clamped to the nearest limit, and the unsigned
  // reader turns "-1" into the largest value.
  const char* texts[] = {"42",   " \t-17x", "+8",     "0x1A",  "0X1f", "010",   "08",  "0x",   "-0x10",
                         "abc",  "",        "  ",     "0",     "-",    "9223372036854775807",
                         "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
                         "18446744073709551615", "18446744073709551616", "-1", "99999999999999999999999"};
  for (const char* t : texts) {
    for (int base : {0, 8, 10, 16}) {
      errno = 0;
      EXPECT_EQ(parseIntegerPrefix(t, base), std::strtoll(t, nullptr, base)) << t << " base " << base;
      EXPECT_EQ(parseUnsignedPrefix(t, base), std::strtoull(t, nullptr, base)) << t << " base " << base;
    }
  }
}

TEST(StringUtils, DoublePrefix) {
  EXPECT_DOUBLE_EQ(parseDoublePrefix(" 1.5e3xyz"), 1500.0);
  EXPECT_DOUBLE_EQ(parseDoublePrefix("-0.25"), -0.25);
  EXPECT_DOUBLE_EQ(parseDoublePrefix("abc"), 0.0);
  EXPECT_DOUBLE_EQ(parseDoublePrefix("1,5"), 1.0);  // "," is no separator here
  EXPECT_TRUE(std::isinf(parseDoublePrefix("1e999")));
}

// The ByteVector functions put one length byte before the data, the CharVector ones two, high byte
// first.
TEST(StringUtils, LengthPrefixedAppends) {
  using Bytes = std::vector<uint8_t>;
  Bytes v{0xEE};
  stringToByteVector(v, "abc");
  EXPECT_EQ(v, (Bytes{0xEE, 3, 'a', 'b', 'c'}));
  v.clear();
  stringToCharVector(v, "abc");
  EXPECT_EQ(v, (Bytes{0, 3, 'a', 'b', 'c'}));
  v.clear();
  cStringToByteVector(v, "hi");
  // A null text is written as an empty one, here the two zero length bytes.
  cStringToCharVector(v, nullptr);
  bytesToByteVector(v, Bytes{1, 2});
  bytesToCharVector(v, Bytes{});
  EXPECT_EQ(v, (Bytes{2, 'h', 'i', 0, 0, 2, 1, 2, 0, 0}));
  // Lengths beyond the prefix wrap, while every byte is still appended.
  v.clear();
  stringToByteVector(v, std::string(300, 'x'));
  EXPECT_EQ(v.size(), 301u);
  // 300 % 256 is 44: the prefix holds only the low byte of the length.
  EXPECT_EQ(v[0], 300 % 256);
  v.clear();
  stringToCharVector(v, std::string(70000, 'x'));
  EXPECT_EQ(v.size(), 70002u);
  // 70000 % 65536 is 4464, stored as 17 and 112.
  EXPECT_EQ(v[0] * 256 + v[1], 70000 % 65536);
  // A vector appended to itself.
  Bytes self{7, 8};
  // The appended data is the vector as it was before the call: the length is 2, without the prefix
  // byte just added, and 7, 8 must survive any reallocation.
  bytesToByteVector(self, self);
  EXPECT_EQ(self, (Bytes{7, 8, 2, 7, 8}));
}

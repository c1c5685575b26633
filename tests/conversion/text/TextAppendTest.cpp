// The hand-written pieces of text lines give what the {fmt} specification each stands for gives:
// every line built from them must stay byte for byte the line {fmt} made.

#include "conversion/text/TextAppend.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string text(const TextLine& line) { return fmt::to_string(line); }

// Edge values of the widths the lines use, and a seeded spread between them.
std::vector<uint64_t> unsignedValues() {
  std::vector<uint64_t> values = {0,      1,          9,          10,         99,         100,       0xF,
                                  0x10,   0x7FF,      0x800,      999999,     1000000,    0x1FFFFFFF,
                                  0xFFFF, 0xFFFFFFFF, 1ULL << 32, 1ULL << 63, std::numeric_limits<uint64_t>::max()};
  // Each count of decimal digits at its edges.
  for (uint64_t ten = 1; ten <= std::numeric_limits<uint64_t>::max() / 10; ten *= 10) {
    values.push_back(ten * 10 - 1);
    values.push_back(ten * 10);
  }
  std::mt19937_64 random(20261219);
  for (int i = 0; i < 2000; ++i) values.push_back(random() >> (random() % 64));
  return values;
}

TEST(TextAppendTest, NumbersAsTheirFormatSpecifications) {
  for (const uint64_t v : unsignedValues()) {
    SCOPED_TRACE(v);
    TextLine out;
    textappend::appendDecimal(out, v);
    EXPECT_EQ(text(out), fmt::format("{}", v));
    out.clear();
    textappend::appendDecimal(out, v, 3);
    EXPECT_EQ(text(out), fmt::format("{:3d}", v));
    out.clear();
    textappend::appendHex(out, v, true);
    EXPECT_EQ(text(out), fmt::format("{:X}", v));
    out.clear();
    textappend::appendHex(out, v, true, 15);
    EXPECT_EQ(text(out), fmt::format("{:>15X}", v));
    out.clear();
    textappend::appendHex(out, v, false, 8, '0');
    EXPECT_EQ(text(out), fmt::format("{:08x}", v));
    out.clear();
    textappend::appendLeft(out, textappend::decimalDigits(v), 7);
    EXPECT_EQ(text(out), fmt::format("{:<7}", v));
    out.clear();
    textappend::finish(out, textappend::putDecimalLeft(textappend::extend(out, 24), v, 4));
    EXPECT_EQ(text(out), fmt::format("{:<4}", v));
    out.clear();
    textappend::finish(out, textappend::putDecimal(textappend::extend(out, 24), v, 5, '0'));
    EXPECT_EQ(text(out), fmt::format("{:05}", v));
    const auto s = static_cast<int64_t>(v);
    out.clear();
    textappend::appendSigned(out, s, 6);
    EXPECT_EQ(text(out), fmt::format("{:6d}", s));
    out.clear();
    textappend::appendSigned(out, s);
    EXPECT_EQ(text(out), fmt::format("{}", s));
  }
}

// Small numbers without a branch on their digits: every one of them, each in the room of two.
TEST(TextAppendTest, SmallNumbersAsTheirDecimals) {
  for (unsigned v = 0; v < 100; ++v) {
    std::vector<char> room(2);
    const char* const end = textappend::putSmallDecimal(room.data(), v);
    EXPECT_EQ(std::string(room.data(), static_cast<size_t>(end - room.data())), fmt::format("{}", v));
  }
}

TEST(TextAppendTest, BytesAsHexDigitsPerByte) {
  const std::vector<uint8_t> bytes = {0x00, 0x01, 0x7F, 0x80, 0xAB, 0xFF};
  std::string blank;
  std::string joined;
  std::string packed;
  for (size_t i = 0; i < bytes.size(); ++i) {
    blank += fmt::format(" {:02X}", bytes[i]);
    joined += fmt::format("{}{:02x}", i == 0 ? "" : ":", bytes[i]);
    packed += fmt::format("{:02X}", bytes[i]);
  }
  TextLine out;
  textappend::appendBlankHexBytes(out, bytes.data(), bytes.size(), true);
  EXPECT_EQ(text(out), blank);
  out.clear();
  textappend::appendHexBytes(out, bytes.data(), bytes.size(), false, ':');
  EXPECT_EQ(text(out), joined);
  out.clear();
  textappend::appendPackedHexBytes(out, bytes.data(), bytes.size(), true);
  EXPECT_EQ(text(out), packed);
  // No bytes, nothing; and nothing is read.
  out.clear();
  textappend::appendHexBytes(out, nullptr, 0, false, ' ');
  textappend::appendBlankHexBytes(out, nullptr, 0, true);
  EXPECT_EQ(text(out), "");
}

// Word lists across the counts that the eight-word blocks split differently (none, fewer than a
// block, whole blocks, blocks and a rest), each written into exactly the room it claims, so that
// a store past it shows under the address sanitizer.
TEST(TextAppendTest, WordListsAsHexWordsJoined) {
  std::mt19937 random(20261228);
  for (size_t count = 0; count <= 26; ++count) {
    std::vector<uint16_t> words(count);
    for (size_t i = 0; i < count; ++i) words[i] = i % 5 == 0 ? 0xFFFF : i % 7 == 0 ? 0 : static_cast<uint16_t>(random());
    for (const bool upper : {false, true}) {
      SCOPED_TRACE(testing::Message() << count << " words, upper " << upper);
      std::string expected;
      for (size_t i = 0; i < count; ++i) {
        expected += i == 0 ? "" : ", ";
        expected += upper ? fmt::format("{:04X}", words[i]) : fmt::format("{:04x}", words[i]);
      }
      std::vector<char> room(6 * count);
      const char* const end = textappend::putHexWordList(room.data(), words.data(), count, upper);
      EXPECT_EQ(std::string(room.data(), static_cast<size_t>(end - room.data())), expected);
    }
  }
}

// Whole microseconds as the double of the seconds prints with six decimals: near the zero the
// digits are the microseconds', far from it they are the double's, whatever they are.
TEST(TextAppendTest, SecondsAsTheDoubleOfTheMicrosecondsPrints) {
  std::vector<int64_t> micros = {0,           1,           -1,           5,          -5,          999999,
                                 1000000,     -1000000,    1234567,      -1234567,   86400000000, 1717171717000000,
                                 -1717171717000000, (int64_t{1} << 31) * 1000000 - 1, -(int64_t{1} << 31) * 1000000 + 1,
                                 (int64_t{1} << 31) * 1000000, (int64_t{1} << 40) * 1000000 + 123457,
                                 std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min() + 1};
  std::mt19937_64 random(20261220);
  for (int i = 0; i < 20000; ++i) {
    const auto v = static_cast<int64_t>(random() >> (random() % 64));
    micros.push_back(i % 2 == 0 ? v : -v);
  }
  for (const int64_t m : micros) {
    SCOPED_TRACE(m);
    const double seconds = static_cast<double>(m) / 1e6;
    TextLine out;
    textappend::appendSeconds6(out, m, 11);
    EXPECT_EQ(text(out), fmt::format("{:11.6f}", seconds));
    out.clear();
    textappend::appendSeconds6(out, m);
    EXPECT_EQ(text(out), fmt::format("{:.6f}", seconds));
  }
}

// Pieces appended one after another land behind what the line holds, whatever it held.
TEST(TextAppendTest, PiecesFollowWhatTheLineHolds) {
  TextLine out;
  textappend::append(out, "id=");
  textappend::appendHex(out, 0x1AB, true, 5, '0');
  textappend::append(out, " t=");
  textappend::appendSeconds6(out, 1500000, 11);
  const std::string longText(600, 'x');  // past the line's own room
  textappend::append(out, longText);
  textappend::appendDecimal(out, 42, 4);
  EXPECT_EQ(text(out), "id=001AB t=   1.500000" + longText + "  42");
}

}  // namespace

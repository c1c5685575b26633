/*
 * Checks the conversion between Windows-1252 and UTF-8 in both directions, first with hand-written
 * byte sequences and then against iconv and Python's cp1252 codec. The two outside references are
 * skipped when their program is not installed. utf8Of is a separate encoder that supplies the
 * input for single code points, so the library is not tested with its own output. NUL ends a text
 * in these conversions, which is why the loops over bytes and code points start at 1.
 */
#include "common/TextEncoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "support/TempDir.h"

namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// Picks one to four bytes by the size of the code point: 0x4E2D splits into 4, 0x38 and 0x2D and
// gives E4 B8 AD. Surrogates are not refused, so callers have to leave them out.
std::string utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6)), s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | (cp >> 18)), s += char(0x80 | ((cp >> 12) & 0x3F));
    s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

// The five bytes to which Windows-1252 assigns no character. The parameter is an int from 0 to
// 255; a signed char would be negative here and never match.
bool isUndefinedInCodePage(int b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; }

}  // namespace

TEST(TextEncoding, KnownConversions) {
  // Each pair is checked in both directions, so only reversible conversions belong here. Byte 0x80
  // is the euro sign U+20AC, hence the three bytes E2 82 AC.
  struct Case {
    std::string ansi, utf8;
  } cases[] = {
      {"Gr\xFC\xDF", bytes({0x47, 0x72, 0xC3, 0xBC, 0xC3, 0x9F})},
      {"\x80", bytes({0xE2, 0x82, 0xAC})},
      {"\x8A", bytes({0xC5, 0xA0})},  // "Š", not the C1 control U+008A
      {"\x9C", bytes({0xC5, 0x93})},  // "œ"
      {"\x81", bytes({0xC2, 0x81})},  // undefined in the code page: kept as U+0081
      {"plain ascii", "plain ascii"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ansiToUtf8(c.ansi), c.utf8) << c.ansi;
    EXPECT_EQ(utf8ToAnsi(c.utf8), c.ansi) << c.ansi;
  }
}

TEST(TextEncoding, EveryByteSurvivesTheRoundTrip) {
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(utf8ToAnsi(ansiToUtf8(one)), one) << "byte " << b;
  }
}

TEST(TextEncoding, NullEmptyAndEmbeddedNul) {
  EXPECT_EQ(ansiToUtf8(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(utf8ToAnsi(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(ansiToUtf8(std::string()), "");
  EXPECT_EQ(utf8ToAnsi(std::string()), "");
  // The std::string holds 3 bytes, but the conversion stops at the NUL and 0xFC is dropped.
  EXPECT_EQ(ansiToUtf8(std::string("a\0\xFC", 3)), "a");
  EXPECT_EQ(utf8ToAnsi(std::string("a\0b", 3)), "a");
}

TEST(TextEncoding, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(utf8ToAnsi(utf8Of(0x4E2D)), "?");
  EXPECT_EQ(utf8ToAnsi(utf8Of(0x1F600)), "?");  // one mark per character, also above U+FFFF
  // A letter outside the code page is not replaced by a similar plain one, and its neighbours are
  // kept.
  EXPECT_EQ(utf8ToAnsi("a" + utf8Of(0x0100) + "b"), "a?b");
}

TEST(TextEncoding, InvalidUtf8IsReturnedUnchanged) {
  const std::string cases[] = {
      bytes({0xC3, 0x28}),              // missing continuation byte
      bytes({0x80, 0x41}),              // continuation byte where a character starts
      bytes({0x41, 0xE2, 0x82}),        // sequence ends early
      bytes({0xC0, 0xAF}),              // overlong "/"
      bytes({0xED, 0xA0, 0x80}),        // surrogate
      bytes({0xF4, 0x90, 0x80, 0x80}),  // above U+10FFFF
      bytes({0xFF, 0x41}),
  };
  // One bad sequence leaves the whole text as it is, with no question marks and no conversion of
  // the valid part.
  for (const auto& c : cases) EXPECT_EQ(utf8ToAnsi(c), c);
}

// A text of unknown encoding: its UTF-8 stays, each byte that is no part of a well-formed
// sequence is read as Windows-1252, and the repair is told.
TEST(TextEncoding, WellFormedUtf8KeepsUtf8AndReadsOtherBytesAsWindows1252) {
  // In 41 E2 82 the lead byte E2 needs two continuation bytes and has one, so both bytes are read
  // singly: E2 is U+00E2 and becomes C3 A2, 82 is U+201A and becomes E2 80 9A. The overlong C0 AF
  // is likewise taken as two characters.
  struct Case {
    const char* name;
    std::string text, utf8;
    bool repaired;
  } cases[] = {
      {"ascii", "Speed_1", "Speed_1", false},
      {"utf-8 stays", bytes({0x47, 0x72, 0xC3, 0xB6}), bytes({0x47, 0x72, 0xC3, 0xB6}), false},
      {"a lone Windows-1252 byte", bytes({0x54, 0xB0}), bytes({0x54, 0xC2, 0xB0}), true},
      {"utf-8 beside a stray byte", bytes({0xC3, 0xB6, 0x80}), bytes({0xC3, 0xB6, 0xE2, 0x82, 0xAC}), true},
      {"a sequence that ends early", bytes({0x41, 0xE2, 0x82}), bytes({0x41, 0xC3, 0xA2, 0xE2, 0x80, 0x9A}), true},
      {"overlong form", bytes({0xC0, 0xAF}), bytes({0xC3, 0x80, 0xC2, 0xAF}), true},
      {"ends at NUL", std::string("a\0\xFC", 3), "a", false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so the function must set the flag in both
    // cases, also to false.
    bool repaired = !c.repaired;
    EXPECT_EQ(wellFormedUtf8(c.text, repaired), c.utf8) << c.name;
    EXPECT_EQ(repaired, c.repaired) << c.name;
  }
}

TEST(TextEncoding, MatchesIconvForEveryDefinedByte) {
  if (!testsupport::haveProgram("iconv")) GTEST_SKIP() << "iconv not installed";
  testsupport::TempDir dir;
  std::string ansi;
  for (int b = 1; b < 256; ++b)
    if (!isUndefinedInCodePage(b)) ansi += static_cast<char>(b);
  ASSERT_EQ(ansi.size(), 250u);  // 251 defined bytes less NUL
  testsupport::writeFile(dir.path() / "in.txt", ansi);
  // A failed run ends the test here, before the output file is read.
  ASSERT_EQ(testsupport::runCommand("iconv -f CP1252 -t UTF-8 '" + dir.file("in.txt") + "' > '" +
                                    dir.file("out.txt") + "'"),
            0);
  const std::string expected = testsupport::readFile(dir.path() / "out.txt");
  EXPECT_EQ(ansiToUtf8(ansi), expected);
  EXPECT_EQ(utf8ToAnsi(expected), ansi);
  // iconv refuses the undefined bytes, which we keep as C1 points.
  testsupport::writeFile(dir.path() / "bad.txt", "\x81");
  // A non-zero exit status shows the refusal; the message of iconv is discarded.
  EXPECT_NE(testsupport::runCommand("iconv -f CP1252 -t UTF-8 '" + dir.file("bad.txt") + "' >/dev/null 2>&1"), 0);
}

// Python's codec defines the same 251 bytes; every code point it can encode must narrow to
// its byte, every other one to "?", except the C1 points, which keep their byte.
TEST(TextEncoding, MatchesPythonCodecInBothDirections) {
  if (!testsupport::haveProgram("/usr/bin/python3")) GTEST_SKIP() << "python3 not installed";
  testsupport::TempDir dir;
  // Writes one line per code point that cp1252 can encode: the code point and its byte in hex,
  // then the UTF-8 of that byte decoded again, as hex digits. For the euro sign this is "20ac 80
  // e282ac".
  const std::string script =
      "import sys\n"
      "out = open(sys.argv[1], 'w')\n"
      "for cp in range(1, 0x110000):\n"
      "    if 0xD800 <= cp <= 0xDFFF: continue\n"
      "    try: b = chr(cp).encode('cp1252')\n"
      "    except UnicodeEncodeError: continue\n"
      "    out.write('%x %x %s\\n' % (cp, b[0], b.decode('cp1252').encode('utf-8').hex()))\n";
  testsupport::writeFile(dir.path() / "map.py", script);
  ASSERT_EQ(testsupport::runCommand("/usr/bin/python3 '" + dir.file("map.py") + "' '" + dir.file("map.txt") + "'"), 0);
  std::map<char32_t, int> encodable;
  std::istringstream lines(testsupport::readFile(dir.path() / "map.txt"));
  unsigned cp, byte;
  std::string hexUtf8;
  // std::hex stays set and applies to both numbers; the third field is read as text. The loop ends
  // when a line can no longer be read in full.
  while (lines >> std::hex >> cp >> byte >> hexUtf8) {
    encodable[cp] = static_cast<int>(byte);
    std::string utf8;
    // Two digits make one byte: "e282ac" becomes E2 82 AC.
    for (size_t i = 0; i + 1 < hexUtf8.size(); i += 2) utf8 += static_cast<char>(std::stoi(hexUtf8.substr(i, 2), nullptr, 16));
    EXPECT_EQ(ansiToUtf8(std::string(1, static_cast<char>(byte))), utf8) << "byte " << byte;
  }
  // Guards the loop below: with an empty or shortened map it would expect "?" for characters that
  // do have a byte.
  ASSERT_EQ(encodable.size(), 250u);
  for (char32_t c = 1; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    auto it = encodable.find(c);
    // U+20AC is in the map and gives 0x80; U+0081 is not, but is a C1 point and keeps 0x81; U+4E2D
    // is neither and gives "?". U+0080 also gives 0x80, so two code points can share a byte.
    int expected = it != encodable.end() ? it->second : (c >= 0x80 && c <= 0x9F) ? int(c) : '?';
    std::string got = utf8ToAnsi(utf8Of(c));
    // Stops at the first mismatch, since the loop covers more than a million code points and could
    // otherwise report each of them.
    ASSERT_EQ(got, std::string(1, static_cast<char>(expected))) << "code point " << std::hex << unsigned(c);
  }
}

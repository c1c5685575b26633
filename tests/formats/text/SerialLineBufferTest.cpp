// The line collector of the serial text writers: lines ended by CR, LF or CR LF, also when CR
// and LF arrive in different chunks, and what is left held.
#include "formats/text/SerialLineBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace SerialLineBufferTest {

namespace {

// Appends each chunk and takes every complete line after it; then the rest.
std::vector<std::string> collect(SerialLineBuffer& buffer, const std::vector<std::string>& chunks) {
  std::vector<std::string> lines;
  for (const std::string& chunk : chunks) {
    buffer.append(chunk);
    std::string_view line;
    while (buffer.getLine(line)) lines.emplace_back(line);
  }
  return lines;
}

TEST(SerialLineBuffer, LinesAndRest) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    std::string rest;
  };
  const std::vector<Case> cases = {
      {"LF, CR and CR LF each end one line", {"a\nb\rc\r\nd"}, {"a", "b", "c"}, "d"},
      {"CR and LF in different chunks end one line", {"ab", "c\r", "\nd"}, {"abc"}, "d"},
      {"LF then CR ends two lines", {"a\n\rb\n"}, {"a", "", "b"}, ""},
      {"a lone LF after a split CR LF", {"a\r", "\n"}, {"a"}, ""},
      {"an LF after a CR LF in one chunk is an empty line", {"a\r\n\nb\n"}, {"a", "", "b"}, ""},
      {"an LF after a split CR LF, later its own line", {"a\r", "\n", "\n"}, {"a", ""}, ""},
      {"the rest leaves out the LF of a split CR LF", {"a\r", "\nxy"}, {"a"}, "xy"},
      {"bytes of any value, NUL included", {std::string("\0\xff", 2), std::string("\x01\n", 2)},
       {std::string("\0\xff\x01", 3)}, ""},
      {"no line end", {"abc", "def"}, {}, "abcdef"},
      {"many lines in one chunk", {"1\n2\n3\n4\n5\n6"}, {"1", "2", "3", "4", "5"}, "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialLineBuffer buffer;
    EXPECT_EQ(collect(buffer, c.chunks), c.lines);
    EXPECT_EQ(std::string(buffer.takeRest()), c.rest);
    EXPECT_TRUE(buffer.empty());
  }
}

TEST(SerialLineBuffer, PendingCrOutlivesTheRestButNotAReset) {
  // A rest taken after a CR: an LF that follows still ends the line just taken out.
  SerialLineBuffer kept;
  EXPECT_EQ(collect(kept, {"a\r"}), std::vector<std::string>{"a"});
  EXPECT_EQ(std::string(kept.takeRest()), "");
  EXPECT_EQ(collect(kept, {"\nb\n"}), std::vector<std::string>{"b"});

  // After a reset the next bytes start afresh: the LF is an empty line of its own.
  SerialLineBuffer fresh;
  EXPECT_EQ(collect(fresh, {"a\r", "x"}), std::vector<std::string>{"a"});
  fresh.reset();
  EXPECT_TRUE(fresh.empty());
  EXPECT_EQ(collect(fresh, {"\nb\n"}), (std::vector<std::string>{"", "b"}));
}

TEST(SerialLineBuffer, TakingLinesWhileAppendingGivesWhatGetLineGives) {
  // Each chunk through both ways, side by side: the same lines, the same bytes held after
  // every chunk, the same rest at the end. Fixed chunkings of the cases above and seeded
  // streams of text, CR and LF cut at random.
  std::vector<std::vector<std::string>> drives = {
      {"a\nb\rc\r\nd"}, {"ab", "c\r", "\nd"}, {"a\n\rb\n"}, {"a\r", "\n"}, {"a\r", "\n", "\n"},
      {"a\r", "\nxy"}, {"abc", "def"}, {"1\n2\n3\n4\n5\n6"}, {"", "a", "", "\r", "", "\n"},
      {"xy", "\r", "\nz", "\r\n", "\n"}, {std::string("\0\xff", 2), std::string("\x01\n", 2)},
      {"held", "\r", "\n", "\n\r\r", "\n"}};
  std::mt19937 random(7);
  for (int drive = 0; drive < 400; ++drive) {
    std::vector<std::string> chunks;
    for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n) {
      std::string chunk;
      // Mostly short chunks, now and then one of a few pieces of the search (64 bytes each).
      const size_t longest = random() % 8 == 0 ? 200 : 20;
      const size_t textBytes = 2 + random() % 30;  // sparse or dense line ends
      for (size_t size = random() % longest; size > 0; --size) {
        const size_t pick = random() % (textBytes + 2);
        chunk += pick < textBytes ? static_cast<char>('a' + pick % 26) : pick == textBytes ? '\r' : '\n';
      }
      chunks.push_back(chunk);
    }
    drives.push_back(chunks);
  }
  for (const auto& chunks : drives) {
    SerialLineBuffer stepwise;
    SerialLineBuffer taking;
    std::vector<std::string> expected;
    std::vector<std::string> got;
    for (const std::string& chunk : chunks) {
      stepwise.append(chunk);
      std::string_view line;
      while (stepwise.getLine(line)) expected.emplace_back(line);
      taking.appendTakingLines(chunk, [&](std::string_view held, std::string_view part) {
        got.push_back(std::string(held) + std::string(part));
      });
      ASSERT_EQ(got, expected) << ::testing::PrintToString(chunks);
      ASSERT_EQ(taking.size(), stepwise.size()) << ::testing::PrintToString(chunks);
    }
    EXPECT_EQ(std::string(taking.takeRest()), std::string(stepwise.takeRest())) << ::testing::PrintToString(chunks);
  }
}

}  // namespace

}  // namespace SerialLineBufferTest

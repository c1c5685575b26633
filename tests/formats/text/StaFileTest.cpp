// The serial trace analyser writer: numbered lines of plain serial data, the time in tenths,
// marker separators, chunks of other protocols reported, held bytes counted and written, the
// numbering across a split, and a seeded drive read back by the independent reader
// (tests/support/staread.py).
#include "formats/text/StaFile.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SerialWriterTestSupport.h"
#include "common/TimeStampTexts.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace StaFileTest {

namespace {

using namespace serialwritertest;
using testsupport::TempDir;

// Gives the line without its CR LF. The number is padded to seven digits and the time has one
// digit after the point: dataLine(1, 2, "c") is "0000001 05.03.2021 14:07:11.0  | c", two seconds
// after 14:07:09. NULs in the text survive, as it is joined as a std::string.
std::string dataLine(int number, int seconds, const std::string& text) {
  char head[16];
  std::snprintf(head, sizeof head, "%07d ", number);
  return head + timeText(seconds, 1) + "  | " + text;
}

// A marker takes its number from the same count as the data lines, so the next data line after
// markerLine(1, ...) has number 2.
std::string markerLine(int number, int seconds, int marker) {
  char head[16];
  std::snprintf(head, sizeof head, "%07d ", number);
  return head + timeText(seconds, 1) + "  ========== Marker " + std::to_string(marker) + " ==========";
}

TEST(StaFile, NumberedLines) {
  struct Case {
    const char* name;
    Drive drive;
    std::vector<std::string> lines;
    std::vector<std::string> events;
  };
  // 70000 bytes without a line end, more than the 65536 of 64 KiB, so the writer must not wait for
  // the "b\n" that comes a second later: that text gets a line and a time of its own.
  const std::string big(70000, 'w');
  Case cases[] = {
      {"chunks joined into a line with the time of the first",
       driveOf(serial(at(0), 0, "a"), serial(at(1), 0, "b\r\n"), serial(at(2), 0, "c\rd\n")),
       {dataLine(0, 0, "ab"), dataLine(1, 2, "c"), dataLine(2, 2, "d")}, {}},
      {"a channel change writes the held bytes first",
       driveOf(serial(at(0), 0, "x"), serial(at(1), 1, "y\n")), {dataLine(0, 0, "x"), dataLine(1, 1, "y")}, {}},
      {"the CR of one channel does not take the LF of the next",
       driveOf(serial(at(0), 0, "a\r"), serial(at(1), 1, "\nb\n")),
       {dataLine(0, 0, "a"), dataLine(1, 1, ""), dataLine(2, 1, "b")}, {}},
      {"a marker writes the held bytes, then its separator",
       driveOf(serial(at(0), 0, "held"), MarkerMessage(5, at(1)), serial(at(2), 0, "x\n")),
       {dataLine(0, 0, "held"), markerLine(1, 1, 5), dataLine(2, 2, "x")}, {"marker 5"}},
      {"other protocols are reported; markers before the start only reported",
       driveOf(serial(at(0), 0, "{tc", SERIAL_PROTO_TRACECLIENT), MarkerMessage(1, at(1)), serial(at(2), 0, "p\n"),
               serial(at(3), 0, "dlt", SERIAL_PROTO_DLT)),
       {dataLine(0, 2, "p")},
       {"invalid STA " + std::to_string(at(0)), "marker 1", "invalid STA " + std::to_string(at(3))}},
      {"bytes of any value stay in their line", driveOf(serial(at(0), 0, std::string("|\0\t\xff\n", 5))),
       {dataLine(0, 0, std::string("|\0\t\xff", 4))}, {}},
      {"held bytes are written at close", driveOf(serial(at(0), 0, "last words")), {dataLine(0, 0, "last words")}, {}},
      {"more than 64 KiB held are written before the next chunk",
       driveOf(serial(at(0), 0, big), serial(at(1), 0, "b\n")), {dataLine(0, 0, big), dataLine(1, 1, "b")}, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    StaFile writer;
    Events events;
    writer.addListener(&events);
    ASSERT_TRUE(writer.open(dir.file("s.txt")));
    for (const auto& message : c.drive) writer.write(*message);
    // Bytes still held reach the file only with the close, so the file is read after it.
    ASSERT_TRUE(writer.close()) << writer.getLastError();
    EXPECT_EQ(linesOf(testsupport::readFile(dir.file("s.txt"))), c.lines);
    // Compared in full, so the cases with an empty list also prove that nothing was reported.
    EXPECT_EQ(events.seen, c.events);
  }
}

TEST(StaFile, TimeTextInTenths) {
  struct Case {
    const char* name;
    uint64_t timeStamp;
    std::string zone;
    std::string expected;
  };
  // The first time is 63 seconds after 14:07:09, and of its 345600 microseconds only the 3 is
  // shown. MAX_TI is MAX_TIME without its last two characters, just as .0 is .042 without its last
  // two.
  const std::vector<Case> cases = {
      {"12.3456 s past the minute", 1614953292ULL * 1000000ULL + 345600, "", "05.03.2021 14:08:12.3"},
      {"local time of the zone", kStamp, "CET-1CEST,M3.5.0,M10.5.0/3", "05.03.2021 15:07:09.0"},
      {"the open end", MAX_TIME, "", "MAX_TI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    StaFile writer;
    writer.setTimeZone(c.zone);
    ASSERT_TRUE(writer.open(dir.file("t.txt")));
    writer.write(serial(c.timeStamp, 0, "t\n"));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(linesOf(testsupport::readFile(dir.file("t.txt"))), std::vector<std::string>{"0000000 " + c.expected + "  | t"});
  }
}

TEST(StaFile, HeldBytesCountAndNumbersGoOnAcrossASplit) {
  TempDir dir;
  StaFile writer;
  ASSERT_TRUE(writer.open(dir.file("1.txt")));
  writer.write(serial(at(0), 0, "one\ntwo"));
  // The 2 is for the CR LF that dataLine leaves out: 36 + 2 = 38 bytes. The three held bytes and
  // the allowance for the line they will need come on top, so the size already counts what is not
  // yet written.
  const uint64_t written = dataLine(0, 0, "one").size() + 2;
  EXPECT_EQ(writer.getFileSize(), written + 3 + StaFile::kHeldLineAllowance);
  EXPECT_EQ(writer.getFirstTimeStamp(), at(0));
  ASSERT_TRUE(writer.close());
  ASSERT_TRUE(writer.open(dir.file("2.txt")));
  EXPECT_EQ(writer.getFileSize(), 0u);  // the held bytes went into the first file
  writer.write(serial(at(1), 0, "three\n"));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("1.txt"))),
            (std::vector<std::string>{dataLine(0, 0, "one"), dataLine(1, 0, "two")}));
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("2.txt"))), std::vector<std::string>{dataLine(2, 1, "three")});
}

// A seeded drive of one serial line: text lines cut into chunks at random places, with
// markers between chunks; every line and marker comes back, numbered in order.
TEST(StaFile, EveryLineComesBackThroughTheIndependentReader) {
  // Fixed, so that a failure can be repeated: std::mt19937 gives the same sequence with each
  // standard library, and plain remainders keep it so, which the library's distributions would
  // not.
  const uint32_t seed = 20260612;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  static const char* const kEnds[] = {"\n", "\r\n", "\r"};
  std::string stream;
  std::vector<std::pair<size_t, std::string>> lines;
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    const size_t length = random() % 70;
    // Characters from space to '~', and about one in thirty is byte 1. Neither CR nor LF can
    // occur, so a line ends only where kEnds puts an end.
    for (size_t k = 0; k < length; ++k) text.push_back(random() % 30 == 0 ? '\x01' : static_cast<char>(' ' + random() % 95));
    // Keeps the offset at which the line starts in the stream; the loop below uses it to find the
    // chunk that gives the line its time.
    lines.emplace_back(stream.size(), text);
    std::string end = kEnds[random() % 3];
    // CR, then an empty line ended by LF, would read as one CR LF.
    if (text.empty() && end == "\n" && !stream.empty() && stream.back() == '\r') end = "\r\n";
    stream += text + end;
  }
  Drive drive;
  std::vector<std::string> expected;
  size_t nextLine = 0;
  uint64_t t = kStamp;
  uint64_t lineStart = 0;
  uint16_t marker = 1;
  size_t offset = 0;
  while (offset < stream.size()) {
    // 1 to 50 bytes, never past the end of the stream. A cut may fall inside a line or between the
    // CR and LF of one line end.
    const size_t size = std::min<size_t>(stream.size() - offset, 1 + random() % 50);
    t += 1 + random() % 300000;
    drive.push_back(serial(t, 0, stream.substr(offset, size)).clone());
    // The lines that begin in this chunk take its time.
    for (; nextLine < lines.size() && lines[nextLine].first < offset + size; ++nextLine) {
      if (lines[nextLine].first >= offset) lineStart = t;
      // The file shows tenths, so the microseconds are cut to a multiple of 100000: 42199 becomes
      // 0. The text is compared in hex because it may hold byte 1.
      expected.push_back(std::to_string(lineStart / 100000 * 100000) + " " + hexOf(lines[nextLine].second));
    }
    offset += size;
    // Markers only where no line is held, so that the lines stay whole.
    const char last = stream[offset - 1];
    // After a CR the next chunk might begin with the LF that belongs to it, so a marker waits for
    // an LF. The random draw comes last and is made only when the other conditions hold; another
    // order would change the rest of the drive.
    if (offset < stream.size() && last == '\n' && random() % 10 == 0) {
      t += 1;
      drive.push_back(MarkerMessage(marker, t).clone());
      expected.push_back(std::to_string(t / 100000 * 100000) + " marker " + std::to_string(marker));
      ++marker;
    }
  }
  TempDir dir;
  StaFile writer;
  ASSERT_TRUE(writer.open(dir.file("drive.txt")));
  for (const auto& message : drive) writer.write(*message);
  ASSERT_TRUE(writer.close()) << writer.getLastError();

  std::vector<std::string> numbered;
  // Numbers are added at the end, since lines and markers share one count that starts at 0.
  for (size_t i = 0; i < expected.size(); ++i) numbered.push_back(std::to_string(i) + " " + expected[i]);
  expectSameLines(readWithPython(dir, KRNX_STAREAD_SCRIPT, dir.file("drive.txt")), numbered);
}

}  // namespace

}  // namespace StaFileTest

// The serial debug writer: chunks of serial lines and terminals joined into lines per channel,
// the line heads (time of the chunk that began the line, tag, channel), the rules that write
// held bytes (channel change, size, close), markers, and a seeded drive read back by the
// independent reader (tests/support/serialdebugread.py).
#include "formats/text/SerialDebugFile.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SerialWriterTestSupport.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "support/TempDir.h"

namespace SerialDebugFileTest {

namespace {

using namespace serialwritertest;
using testsupport::TempDir;

std::string serialLine(int seconds, int channel, const std::string& text) {
  return timeText(seconds, 4) + "  SERIAL #" + std::to_string(channel) + "   | " + text;
}

std::string ttyLine(int seconds, int channel, const std::string& text) {
  return timeText(seconds, 4) + "     TTY #" + std::to_string(channel) + "   | " + text;
}

std::string markerLine(int seconds, int number) {
  return timeText(seconds, 4) + "  MARKER      | #" + std::to_string(number) + "  05-03-2021 14:07:" +
         std::to_string(9 + seconds) + ".042199";
}

struct Written {
  std::vector<std::string> lines;
  std::vector<std::string> events;
  uint64_t first = 0;
  uint64_t last = 0;
};

Written writeAll(const Drive& drive) {
  TempDir dir;
  SerialDebugFile writer;
  Events events;
  writer.addListener(&events);
  EXPECT_TRUE(writer.open(dir.file("s.txt")));
  for (const auto& message : drive) writer.write(*message);
  EXPECT_TRUE(writer.close()) << writer.getLastError();
  return {linesOf(testsupport::readFile(dir.file("s.txt"))), events.seen, writer.getFirstTimeStamp(),
          writer.getLastTimeStamp()};
}

TEST(SerialDebugFile, LinesOfTheChunks) {
  struct Case {
    const char* name;
    Drive drive;
    std::vector<std::string> lines;
  };
  const std::string long1500(1500, 'z');
  Case cases[] = {
      {"chunks joined; the LF of a split CR LF absorbed; the rest written at close",
       driveOf(serial(at(0), 0, "ab"), serial(at(1), 0, "c\r"), serial(at(2), 0, "\nd")),
       {serialLine(0, 1, "abc"), serialLine(2, 1, "d")}},
      {"a channel change writes the held bytes with their own channel and time",
       driveOf(serial(at(0), 0, "x"), serial(at(1), 1, "y\n")), {serialLine(0, 1, "x"), serialLine(1, 2, "y")}},
      {"LF, CR and CR LF end lines; LF CR is two of them",
       driveOf(serial(at(0), 0, "a\r"), serial(at(1), 0, "\n"), serial(at(2), 0, "a\n\rb\n")),
       {serialLine(0, 1, "a"), serialLine(2, 1, "a"), serialLine(2, 1, ""), serialLine(2, 1, "b")}},
      {"a line takes the time of the chunk that began it",
       driveOf(serial(at(0), 0, "one\ntw"), serial(at(1), 0, "o\nthree"), serial(at(2), 0, "\n")),
       {serialLine(0, 1, "one"), serialLine(0, 1, "two"), serialLine(1, 1, "three")}},
      {"more than 1024 bytes held are written when the next chunk comes",
       driveOf(serial(at(0), 0, long1500), serial(at(1), 0, "q\n")), {serialLine(0, 1, long1500), serialLine(1, 1, "q")}},
      {"1024 bytes held wait for their line end",
       driveOf(serial(at(0), 0, std::string(1024, 'k')), serial(at(1), 0, "q\n")),
       {serialLine(0, 1, std::string(1024, 'k') + "q")}},
      {"an empty chunk changes nothing but the time of an empty buffer",
       driveOf(serial(at(0), 0, "a"), serial(at(1), 0, ""), serial(at(2), 0, "\n"), serial(at(3), 0, ""),
               serial(at(4), 0, "b\n")),
       {serialLine(0, 1, "a"), serialLine(4, 1, "b")}},
      {"terminal lines", driveOf(tty(at(0), 2, "$ ls\r\n")), {ttyLine(0, 3, "$ ls")}},
      {"held terminal bytes keep the terminal's tag",
       driveOf(tty(at(0), 0, "login:"), serial(at(1), 1, "ok\n")), {ttyLine(0, 1, "login:"), serialLine(1, 2, "ok")}},
      {"a serial line and a terminal of the same number are two channels",
       driveOf(serial(at(0), 0, "x"), tty(at(1), 0, "y\n")), {serialLine(0, 1, "x"), ttyLine(1, 1, "y")}},
      {"the CR of one channel does not take the LF of the next",
       driveOf(serial(at(0), 0, "a\r"), serial(at(1), 1, "\nb\n")),
       {serialLine(0, 1, "a"), serialLine(1, 2, ""), serialLine(1, 2, "b")}},
      {"bytes of any value stay in their line",
       driveOf(serial(at(0), 0, std::string("\0\t\xff|", 4) + "\n")), {serialLine(0, 1, std::string("\0\t\xff|", 4))}},
      {"markers before the first chunk are left out; later ones get the renderer's line",
       driveOf(MarkerMessage(1, at(0), at(0)), serial(at(1), 0, "a"), MarkerMessage(2, at(2), at(2)), serial(at(3), 0, "\n")),
       {markerLine(2, 2), serialLine(1, 1, "a")}},
      {"other messages are dropped", driveOf(SystemMessage(SYSMSG_INFO, "x", at(0))), {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writeAll(c.drive).lines, c.lines);
  }
}

TEST(SerialDebugFile, TimeStampsAndMarkersReported) {
  const Written written =
      writeAll(driveOf(MarkerMessage(1, at(0)), serial(at(1), 0, "a"), MarkerMessage(2, at(2)), MarkerMessage(3, at(3)),
                       tty(at(4), 0, "b"), SystemMessage(SYSMSG_INFO, "x", at(5))));
  EXPECT_EQ(written.events, (std::vector<std::string>{"marker 2", "marker 3"}));
  EXPECT_EQ(written.first, at(1));
  EXPECT_EQ(written.last, at(4));

  // Only markers: nothing written, nothing reported, no time stamps.
  const Written markers = writeAll(driveOf(MarkerMessage(1, at(0)), MarkerMessage(2, at(1))));
  EXPECT_TRUE(markers.lines.empty());
  EXPECT_TRUE(markers.events.empty());
  EXPECT_EQ(markers.first, 0u);
}

TEST(SerialDebugFile, HeldBytesCountAndReachTheFileOfTheirTime) {
  TempDir dir;
  SerialDebugFile writer;
  ASSERT_TRUE(writer.open(dir.file("1.txt")));
  writer.write(serial(at(0), 0, "no line end yet"));
  // Nothing is in the file yet, but the file is not empty: the framework keeps it.
  EXPECT_TRUE(writer.hasData());
  ASSERT_TRUE(writer.close());
  // A split: the next file starts afresh.
  ASSERT_TRUE(writer.open(dir.file("2.txt")));
  writer.write(serial(at(1), 0, "next\n"));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("1.txt"))), std::vector<std::string>{serialLine(0, 1, "no line end yet")});
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("2.txt"))), std::vector<std::string>{serialLine(1, 1, "next")});
}

TEST(SerialDebugFile, LinesInTheConversionsZone) {
  TempDir dir;
  SerialDebugFile writer;
  writer.setTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  ASSERT_TRUE(writer.open(dir.file("z.txt")));
  writer.write(serial(at(0), 0, "a\n"));
  writer.write(MarkerMessage(4, at(1), at(1)));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("z.txt"))),
            (std::vector<std::string>{"05.03.2021 15:07:09.0421  SERIAL #1   | a",
                                      "05.03.2021 15:07:10.0421  MARKER      | #4  05-03-2021 15:07:10.042199"}));
}

// ---- a seeded drive, read back by the independent reader

struct ExpectedLine {
  uint64_t start;  // time of the chunk that holds the line's first byte
  std::string kind;
  int channel;
  std::string text;
};

// Lines of several serial lines and terminals, each cut into chunks at random places; a
// channel finishes its line before another one speaks, so every line comes out whole.
TEST(SerialDebugFile, EveryLineComesBackThroughTheIndependentReader) {
  const uint32_t seed = 20260611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  Drive drive;
  std::vector<ExpectedLine> expected;
  uint64_t t = kStamp;
  static const char* const kEnds[] = {"\n", "\r\n", "\r"};
  for (int burst = 0; burst < 400; ++burst) {
    const bool isTty = random() % 3 == 0;
    const int channel = static_cast<int>(random() % 3);
    std::string stream;
    std::vector<std::pair<size_t, std::string>> lines;  // offset in the burst, text
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
      std::string text;
      const size_t length = random() % 90;
      for (size_t k = 0; k < length; ++k) {
        const uint32_t pick = random() % 40;
        // Mostly printable text, now and then a tab, NUL or a byte above 127.
        text.push_back(pick == 0 ? '\t' : pick == 1 ? '\0' : pick == 2 ? '\xe4' : static_cast<char>(' ' + random() % 95));
      }
      lines.emplace_back(stream.size(), text);
      std::string end = kEnds[random() % 3];
      // CR, then an empty line ended by LF, would read as one CR LF.
      if (text.empty() && end == "\n" && !stream.empty() && stream.back() == '\r') end = "\r\n";
      stream += text + end;
    }
    // A CR at the very end may be followed by an LF of the next burst of the same channel:
    // end every burst with LF so that bursts stay apart.
    if (stream.back() == '\r') stream += "\n";
    size_t offset = 0;
    std::vector<std::pair<size_t, uint64_t>> chunkStarts;
    while (offset < stream.size()) {
      const size_t size = std::min<size_t>(stream.size() - offset, 1 + random() % 40);
      t += 1 + random() % 20000;
      chunkStarts.emplace_back(offset, t);
      const std::string chunk = stream.substr(offset, size);
      if (isTty)
        drive.push_back(tty(t, static_cast<uint8_t>(channel), chunk).clone());
      else
        drive.push_back(serial(t, static_cast<uint8_t>(channel), chunk).clone());
      offset += size;
    }
    for (const auto& [lineOffset, text] : lines) {
      uint64_t start = 0;
      for (const auto& [chunkOffset, time] : chunkStarts)
        if (chunkOffset <= lineOffset) start = time;
      expected.push_back({start, isTty ? "TTY" : "SERIAL", channel + 1, text});
    }
  }
  TempDir dir;
  SerialDebugFile writer;
  ASSERT_TRUE(writer.open(dir.file("drive.txt")));
  for (const auto& message : drive) writer.write(*message);
  ASSERT_TRUE(writer.close()) << writer.getLastError();

  std::vector<std::string> expectedText;
  for (const ExpectedLine& line : expected)
    expectedText.push_back("line " + std::to_string(line.start / 100 * 100) + " " + line.kind + " " +
                           std::to_string(line.channel) + " " + hexOf(line.text));
  expectSameLines(readWithPython(dir, KRNX_SERIALDEBUGREAD_SCRIPT, dir.file("drive.txt")), expectedText);
}

}  // namespace

}  // namespace SerialDebugFileTest

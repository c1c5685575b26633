// The trace-client writers: frames cut from serial chunks of protocol "TraceClient", the entry
// line's fields, synch errors for bytes outside frames, the length limit, held bytes at close,
// texts that cannot break the line, the time column of TCLOG_TS, and a seeded drive read back
// by the independent reader (tests/support/tclogread.py).
#include "formats/text/TraceClientFile.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SerialWriterTestSupport.h"
#include "formats/text/TraceClientTSFile.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace TraceClientFileTest {

namespace {

using namespace serialwritertest;
using testsupport::TempDir;

// A frame: '{', length, two unused bytes, entry byte, entry number, two unused bytes, then the
// body from offset 12 (first text, and from offset 22 the second).
std::string frame(uint8_t entry, uint32_t number, const std::string& body) {
  // The length counts the bytes from offset 5 on: the entry byte, four number bytes, two unused
  // bytes and the body, hence the 7. The whole frame is therefore length + 5 bytes long. The body
  // of "first" and "second\n" has 17 bytes, which gives a length of 24 and a frame of 29.
  const size_t length = body.size() + 7;
  // Length and number go in with the high byte first. The casts cut each shifted value to its low
  // eight bits and are needed because a braced list refuses narrowing of values that are not
  // constant.
  std::string bytes{'{', static_cast<char>(length >> 8), static_cast<char>(length), 0, 0, static_cast<char>(entry),
                    static_cast<char>(number >> 24), static_cast<char>(number >> 16), static_cast<char>(number >> 8),
                    static_cast<char>(number), 0, 0};
  // The body is appended as a std::string, so NULs inside it count as bytes and do not end it.
  return bytes + body;
}

// A body whose first text is padded with NULs to offset 22.
std::string body(const std::string& first, const std::string& second) {
  // The first text may have at most 10 bytes. With a longer one the unsigned subtraction wraps and
  // the string constructor throws. With exactly 10 no NUL separates the texts, so cases that want
  // such a run pass their bytes to frame() directly.
  return first + std::string(10 - first.size(), '\0') + second;
}

// What one drive left behind: the file's lines without their line ends, and what the listener
// heard, in order.
struct Written {
  std::vector<std::string> lines;
  std::vector<std::string> events;
};

// Runs one writer from open to close in a directory of its own, so that cases cannot see each
// other's files. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value.
Written writeAll(std::unique_ptr<TCFileBase> writer, const Drive& drive) {
  TempDir dir;
  Events events;
  writer->addListener(&events);
  EXPECT_TRUE(writer->open(dir.file("t.trc")));
  for (const auto& message : drive) writer->write(*message);
  // The file is read only after the close, since bytes still held outside a frame are written at
  // that point.
  EXPECT_TRUE(writer->close()) << writer->getLastError();
  // The content is copied into the result here, before the temporary directory goes at the end of
  // the function.
  return {linesOf(testsupport::readFile(dir.file("t.trc"))), events.seen};
}

TEST(TraceClientFile, EntryLines) {
  struct Case {
    const char* name;
    Drive drive;
    std::vector<std::string> lines;
  };
  // This frame has 29 bytes. Cutting it at 4 and 14 splits it once inside the header and once
  // inside the first text, so the three-chunk case needs both parts carried over.
  const std::string entry = frame(0x05, 42, body("first", "second\n"));
  // Expected lengths follow from the frame layout. A body of 13 bytes gives length 20, one of 14
  // gives 21. For the 512 limit the frame ends at byte 512 + 5, and the second text starts at 22,
  // so 495 of the 600 "q" are shown; the other 105 and the line feed become the synch error before
  // the next frame is found.
  Case cases[] = {
      {"an entry", driveOf(tc(0, entry)), {"005\t00000042 \tfirst\tsecond"}},
      {"a second text without line end gets one", driveOf(tc(0, frame(0x7f, 1, body("a", "bcde")))), {"07f\t00000001 \ta\tbcde"}},
      {"a negative entry byte in eight digits, a negative number as 0",
       driveOf(tc(0, frame(0x9c, 0x80000001U, body("a", "bcde\n")))), {"ffffff9c\t00000000 \ta\tbcde"}},
      {"three bytes wait; then the bytes before the frame are a synch error",
       driveOf(tc(0, "AB{"), tc(1, entry.substr(1))), {"Synch Error (41 42 )", "005\t00000042 \tfirst\tsecond"}},
      {"a frame over three chunks is written once",
       driveOf(tc(0, entry.substr(0, 4)), tc(1, entry.substr(4, 10)), tc(2, entry.substr(14))),
       {"005\t00000042 \tfirst\tsecond"}},
      {"length 20 carries no entry; length 21 does, its second text up to a NUL",
       driveOf(tc(0, frame(1, 1, std::string(13, 'x'))), tc(1, frame(2, 2, body("f", std::string("wxy\0", 4))))),
       {"002\t00000002 \tf\twxy"}},
      {"a first text without NUL runs into the second",
       driveOf(tc(0, frame(3, 3, "0123456789abcd"))), {"003\t00000003 \t0123456789abcd\tabcd"}},
      {"two frames in one chunk, with bytes between them",
       driveOf(tc(0, entry + "zz" + frame(6, 7, body("u", "vwxy\n")))),
       {"005\t00000042 \tfirst\tsecond", "Synch Error (7a 7a )", "006\t00000007 \tu\tvwxy"}},
      {"bytes outside frames at close are a synch error", driveOf(tc(0, entry + std::string("\x01\x02", 2))),
       {"005\t00000042 \tfirst\tsecond", "Synch Error (01 02 )"}},
      {"an unfinished frame at close writes nothing", driveOf(tc(0, std::string("{\0", 2))), {}},
      {"a length above 512 is taken as 512; the rest shows as a synch error",
       driveOf(tc(0, frame(8, 8, body("big", std::string(600, 'q') + "\n")) + frame(9, 9, body("n", "mnop\n")))),
       {"008\t00000008 \tbig\t" + std::string(512 + 5 - 22, 'q'),
        "Synch Error (" + [] { std::string s; for (int i = 0; i < 600 - (512 + 5 - 22); ++i) s += "71 "; return s + "0a "; }() + ")",
        "009\t00000009 \tn\tmnop"}},
      {"line ends and tabs in the texts cannot break the line",
       driveOf(tc(0, frame(1, 1, body("a\tb\r", "c\nd\te\r\n"))), tc(1, frame(2, 2, body("x", "yz12\r")))),
       {"001\t00000001 \ta.b\tc.d.e", "002\t00000002 \tx\tyz12"}},
      {"in a long text every tab and line break is mended, other control bytes stay",
       driveOf(tc(0, frame(3, 3, body("x", "0123456\t89\nbcdefghij\rlmnopq\x01\x0b\x0ctuvwxyz\t")))),
       {"003\t00000003 \tx\t0123456.89.bcdefghij.lmnopq\x01\x0b\x0ctuvwxyz."}},
      {"bytes above 0x7F stay, also those whose low bits are a tab, a line break or NUL; a text that ends with "
       "the frame keeps its last bytes",
       driveOf(tc(0, frame(5, 5, body("\x80\x89", "\x8a\x8d\x80\xff" "0123\t567\xff\x8d\r")))),
       {"005\t00000005 \t\x80\x89\t\x8a\x8d\x80\xff" "0123.567\xff\x8d"}},
      {"a first text that runs into the second keeps no line end",
       driveOf(tc(0, frame(4, 4, "0123456789abc\n"))), {"004\t00000004 \t0123456789abc\tabc"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the lines are compared here; what the listener hears is tested with the markers below.
    EXPECT_EQ(writeAll(std::make_unique<TraceClientFile>(), c.drive).lines, c.lines);
  }
}

TEST(TraceClientFile, TextsOfEveryLengthWithANulOrATabAnywhere) {
  // The texts are copied in blocks: at every length up to a few blocks and at every place in the
  // text, a NUL ends it there and a tab becomes "." with the bytes after it kept.
  Drive drive;
  std::vector<std::string> expected;
  uint32_t number = 0;
  // Four is the shortest second text that gives an entry: 10 + 4 + 7 is length 21. A shorter one
  // would leave no line and shift all lines expected after it.
  for (size_t length = 4; length <= 40; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (const char special : {'\0', '\t'}) {
        std::string text;
        // Neighbouring bytes differ, so a block copied to the wrong place or copied twice changes
        // the line.
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
        text[at] = special;
        ++number;
        drive.push_back(tc(0, frame(1, number, body("x", text))).clone());
        // For "ABCD" with the special byte at 1, a NUL leaves "A" and a tab gives "A.CD". With a
        // NUL at 0 the text is empty, but the line and its last tab remain.
        const std::string shown = special == '\0' ? text.substr(0, at) : text.substr(0, at) + "." + text.substr(at + 1);
        expected.push_back(fmt::format("001\t{:08d} \tx\t{}", number, shown));
      }
    }
  }
  EXPECT_EQ(writeAll(std::make_unique<TraceClientFile>(), drive).lines, expected);
}

TEST(TraceClientFile, LongRunsWithoutFrameAreWrittenNotHeld) {
  // A line that never sends a frame start: its bytes are written in pieces, not held forever.
  TempDir dir;
  TraceClientFile writer;
  ASSERT_TRUE(writer.open(dir.file("g.trc")));
  const std::string garbage(4096, 'g');
  for (int i = 0; i < 20; ++i) writer.write(tc(i, garbage));
  // 20 chunks of 4096 bytes make 81920, each written as three characters. Before the close more
  // than 65536 bytes' worth must be in the file, yet less than all 245760 characters, so a rest is
  // still held and comes with the close.
  EXPECT_GT(writer.getFileSize(), 3 * 65536u);
  EXPECT_LT(writer.getFileSize(), 3 * 20 * 4096u);
  ASSERT_TRUE(writer.close());
  std::string bytes;
  for (const std::string& line : linesOf(testsupport::readFile(dir.file("g.trc")))) {
    // The prefix is asserted first because the cut below relies on it: 13 characters before the
    // hex bytes and one bracket after them.
    ASSERT_EQ(line.rfind("Synch Error (", 0), 0u);
    bytes += line.substr(13, line.size() - 14);
  }
  EXPECT_EQ(bytes.size(), 20 * 4096 * 3u);  // every byte, as "67 "
}

TEST(TraceClientFile, MarkersOtherProtocolsAndTimeStamps) {
  const std::string entry = frame(0x05, 42, body("first", "second\n"));
  // Marker 1 comes before any serial chunk and is not passed on; marker 2 comes in the middle of a
  // frame, is passed on and does not break the frame. The chunk of the other protocol is reported
  // as invalid, and its bytes do not turn into a synch error.
  const Written plain = writeAll(std::make_unique<TraceClientFile>(),
                                 driveOf(MarkerMessage(1, at(0)), serial(at(1), 0, "plain"), tc(2, entry.substr(0, 8)),
                                         MarkerMessage(2, at(3)), tc(4, entry.substr(8))));
  EXPECT_EQ(plain.lines, std::vector<std::string>{"005\t00000042 \tfirst\tsecond"});
  EXPECT_EQ(plain.events, (std::vector<std::string>{"invalid TCLOG " + std::to_string(at(1)), "marker 2"}));

  // With time stamps: the time of the chunk that completed the frame, milliseconds.
  const Written stamped = writeAll(std::make_unique<TraceClientTSFile>(),
                                   driveOf(tc(0, entry.substr(0, 4)), tc(1, entry.substr(4, 10)), tc(2, entry.substr(14)),
                                           tc(3, "?" + entry)));
  // Synch error lines have no time column, also in the writer with time stamps.
  EXPECT_EQ(stamped.lines, (std::vector<std::string>{timeText(2, 3) + "  005\t00000042 \tfirst\tsecond",
                                                     "Synch Error (3f )", timeText(3, 3) + "  005\t00000042 \tfirst\tsecond"}));
}

TEST(TraceClientFile, UnfinishedFrameCarriesOverASplit) {
  TempDir dir;
  TraceClientTSFile writer;
  const std::string entry = frame(0x11, 5, body("a", "bcde\n"));
  ASSERT_TRUE(writer.open(dir.file("1.trc")));
  // The nine extra bytes end one byte before the end of the entry number. They must outlive the
  // close and the next open in the same writer object, and must not show as a synch error in the
  // first file.
  writer.write(tc(0, entry + entry.substr(0, 9)));
  ASSERT_TRUE(writer.close());
  ASSERT_TRUE(writer.open(dir.file("2.trc")));
  writer.write(tc(1, entry.substr(9)));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("1.trc"))),
            std::vector<std::string>{timeText(0, 3) + "  011\t00000005 \ta\tbcde"});
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("2.trc"))),
            std::vector<std::string>{timeText(1, 3) + "  011\t00000005 \ta\tbcde"});
  // The first time stamp is that of the second file's own chunk, not of the earlier chunk in which
  // the frame began.
  EXPECT_EQ(writer.getFirstTimeStamp(), at(1));
}

// A seeded drive: frames of random entries cut into chunks at random places, with stray bytes
// between some of them; every entry and every stray run comes back.
TEST(TraceClientFile, EveryEntryComesBackThroughTheIndependentReader) {
  // The seed is fixed and the generator's sequence is defined by the standard, so a failure can be
  // repeated.
  const uint32_t seed = 20260613;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::string stream;
  std::vector<std::string> expected;
  for (int i = 0; i < 1500; ++i) {
    const auto entry = static_cast<uint8_t>(random());
    // Below 100000000 the number fits the eight digits and is not negative, so it comes back
    // unchanged.
    const uint32_t number = random() % 100000000;
    std::string first;
    // At most nine letters, so a NUL always ends the first text before offset 22.
    for (size_t k = random() % 10; k > 0; --k) first.push_back(static_cast<char>('a' + random() % 26));
    std::string second;
    // At least four characters, so each frame carries an entry, and at most 123, far below the
    // limit of 512. They are printable, so nothing is replaced by "."; a "{" among them must not
    // start a new frame.
    for (size_t k = 4 + random() % 120; k > 0; --k) second.push_back(static_cast<char>(' ' + random() % 95));
    stream += frame(entry, number, body(first, second + (random() % 2 == 0 ? "\n" : "")));
    // The entry byte is expected as a signed number: 0x9c comes back as -100. The line feed that
    // half of the texts get is left out here, as the writer's own line end takes its place.
    expected.push_back("entry " + std::to_string(static_cast<int8_t>(entry)) + " " + std::to_string(number) + " " +
                       hexOf(first) + " " + hexOf(second));
    if (random() % 8 == 0) {
      std::string stray;
      // The values 0x80 to 0xBF exclude "{", so a stray run cannot be taken for a frame start. A
      // frame comes before each run, so two runs never merge into one synch error.
      for (size_t k = 1 + random() % 5; k > 0; --k) stray.push_back(static_cast<char>(0x80 + random() % 0x40));
      stream += stray;
      expected.push_back("synch " + hexOf(stray));
    }
  }
  Drive drive;
  for (size_t offset = 0; offset < stream.size();) {
    const size_t size = std::min<size_t>(stream.size() - offset, 1 + random() % 200);
    // The offset serves as the time step, so the chunks' times rise strictly.
    drive.push_back(tc(static_cast<int>(offset), stream.substr(offset, size)).clone());
    offset += size;
  }
  TempDir dir;
  TraceClientFile writer;
  ASSERT_TRUE(writer.open(dir.file("drive.trc")));
  for (const auto& message : drive) writer.write(*message);
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  expectSameLines(readWithPython(dir, KRNX_TCLOGREAD_SCRIPT, dir.file("drive.trc")), expected);
}

}  // namespace

}  // namespace TraceClientFileTest

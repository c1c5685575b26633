// The CANCorder writer: the file of the format's sample byte for byte (header values filled in
// at close), the record lines of every kind, markers and the phase column, the header when
// markers start the file or no record came, split files, the zone, and a CAN drive read back by
// the independent reader (tests/support/cancorderread.py).
#include "formats/text/CANCorderFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "platform/Clock.h"
#include "support/TempDir.h"
#include "support/TestTime.h"

namespace CANCorderFileTest {

namespace {

using testsupport::TempDir;
using writertest::Events;
using writertest::linesOf;
using writertest::readWithPython;

// 03.03.2020 12:00:00 UTC, a Tuesday; the files are written at 14:05:09 that day.
constexpr uint64_t kBase = 1583236800ULL * 1000000ULL;
// Counted in seconds, whereas kBase is in microseconds. It lies 7509 s after kBase, which is 2 h 5
// min 9 s and gives the 14:05:09 of kWrittenText.
constexpr uint64_t kWritten = 1583244309ULL;
const std::string kWrittenText = "Tue Mar 03 14:05:09 2020";

// Holds the clock at kWritten while it lives, so the header's second line can be compared as fixed
// text. The order of the members matters: scoped is built from clock, so clock has to be
// constructed before it and destroyed after it.
struct WrittenAt {
  testsupport::FixedSystemClock clock{std::chrono::system_clock::from_time_t(static_cast<time_t>(kWritten))};
  platform::ScopedClock scoped{clock};
};

// The length passed on is the vector's size cut to 8 bits, so data must stay within 255 bytes. The
// vector ends with the call, while the tests use the message later and count on it to hold its own
// bytes.
CANExtTraceMessage frame(uint64_t timeStamp, uint8_t channel, int32_t type, uint32_t id, std::vector<uint8_t> data,
                         int32_t format = CAN_FORMAT_STANDARD) {
  return CANExtTraceMessage(timeStamp, channel, type, 0, format, static_cast<uint8_t>(data.size()), id, data.data());
}

// The header as written at `written` for a file of `count` records, duration and stop time
// (blank fields when empty).
std::string header(const std::string& started, const std::string& count, const std::string& duration,
                   const std::string& stopped, const std::string& written = kWrittenText) {
  // Fills a value with spaces to a fixed width, so "3" in the count field is followed by 19
  // spaces. The text must not be longer than the width, because the unsigned subtraction would
  // wrap round.
  const auto padded = [](const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); };
  // Both endings take 32 bytes. A blank stop time is 30 spaces and a line break; a filled one is
  // 24 characters, a line break, 4 spaces and a line break. Writing the value over the blanks
  // therefore moves no record, but it leaves a line of four spaces, which makes the filled header
  // eight lines long.
  return "// Tracefile imported from CANCorder device on\r\n// " + written +
         "\r\n// Tracerecord from FERROWYN data logger\r\n// Number of records : " + padded(count, 20) +
         "\r\n// Trace duration    : " + padded(duration, 20) + "\r\n// Started trace at  : " + started +
         "\r\n// Stopped trace at  : " +
         (stopped.empty() ? std::string(30, ' ') + "\r\n" : stopped + "\r\n" + std::string(4, ' ') + "\r\n");
}

// The times in the lines count from the whole second of the first record, so the frame at +512300
// us reads 00:00:00.512.3 and not zero. The marker counts as one of the three records and turns
// the phase from Pre to Post for the frame after it. The identifier takes at least three columns,
// and a longer one such as 1fffffff pushes the data to the right.
TEST(CANCorderFile, TheSampleFile) {
  WrittenAt writtenAt;
  TempDir dir;
  CANCorderFile writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("s_CANCORDER.asc")));
  writer.write(frame(kBase + 512300, 0, CAN_FRAME_RX, 0x123, {0x01, 0x02, 0xA0}));
  writer.write(MarkerMessage(5, kBase + 1000000));
  writer.write(frame(kBase + 2250000, 1, CAN_FRAME_TX, 0x1FFFFFFF, {0xFF}, CAN_FORMAT_EXTENDED));
  EXPECT_EQ(writer.getFirstTimeStamp(), kBase);  // the whole second of the first record
  EXPECT_EQ(writer.getLastTimeStamp(), kBase + 2250000);
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_EQ(testsupport::readFile(dir.file("s_CANCORDER.asc")),
            header("Tue Mar 03 12:00:00 2020", "3", "0:00:02", "Tue Mar 03 12:00:02 2020") +
                "00:00:00.512.3 CAN1 Rx ---- Pre       123  01 02 a0\r\n"
                "00:00:01.000.0 Event Marker\r\n"
                "00:00:02.250.0 CAN2 Tx ---- Post      1fffffff  ff\r\n");
  EXPECT_EQ(events.seen, std::vector<std::string>{"marker 5"});
}

// Each case gets a writer of its own, so neither the phase nor the time base carries over from the
// case before.
TEST(CANCorderFile, RecordLines) {
  struct Case {
    const char* name;
    CANExtTraceMessage message;
    std::string expected;
  };
  // The bytes run from C0 to FF, since 0xC0 + 63 is 0xFF, so each one differs and a lost or
  // swapped byte shows in the line.
  std::vector<uint8_t> bytes64(64);
  std::string hex64;
  for (size_t i = 0; i < bytes64.size(); ++i) {
    bytes64[i] = static_cast<uint8_t>(0xC0 + i);
    char text[4];
    std::snprintf(text, sizeof text, "%02x", bytes64[i]);
    hex64 += (i == 0 ? "" : " ") + std::string(text);
  }
  // In the time case 3723456789 us are 1 h 2 min 3 s, 456 ms and 789 us, of which only the 7
  // hundreds are kept. The hours grow past two digits instead of starting again at 100. A frame
  // without data still ends in the two spaces that follow the identifier, and an error frame has
  // neither phase nor identifier.
  const Case cases[] = {
      {"short identifier, no data", frame(kBase, 0, CAN_FRAME_RX, 5, {}), "00:00:00.000.0 CAN1 Rx ---- Pre         5  "},
      {"64 data bytes", frame(kBase, 0, CAN_FRAME_RX, 0x7FF, bytes64),
       "00:00:00.000.0 CAN1 Rx ---- Pre       7ff  " + hex64},
      {"last logger channel", frame(kBase, 255, CAN_FRAME_TX, 0x10, {0x00}), "00:00:00.000.0 CAN256 Tx ---- Pre        10  00"},
      {"error frame", frame(kBase, 2, CAN_FRAME_ERROR, 0, {}), "00:00:00.000.0 CAN3 ErrorFrame"},
      {"hours, minutes, seconds, milliseconds and 100 us", frame(kBase + 3723456789ULL, 0, CAN_FRAME_RX, 1, {}),
       "01:02:03.456.7 CAN1 Rx ---- Pre         1  "},
      {"less than 100 us is dropped", frame(kBase + 1000099, 0, CAN_FRAME_RX, 1, {}),
       "00:00:01.000.0 CAN1 Rx ---- Pre         1  "},
      {"a hundred hours", frame(kBase + 360000ULL * 1000000ULL, 0, CAN_FRAME_RX, 1, {}),
       "100:00:00.000.0 CAN1 Rx ---- Pre         1  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WrittenAt writtenAt;
    TempDir dir;
    CANCorderFile writer;
    ASSERT_TRUE(writer.open(dir.file("r.asc")));
    // Without this frame the message under test would be the first record, and its time would
    // count from its own second: 01:02:03.456.7 would read 00:00:00.456.7.
    writer.write(frame(kBase, 0, CAN_FRAME_RX, 0, {}));  // sets the time base
    writer.write(c.message);
    ASSERT_TRUE(writer.close());
    const std::vector<std::string> lines = linesOf(testsupport::readFile(dir.file("r.asc")));
    // Eight header lines, the one of four spaces included, and two records; index 9 is the line of
    // the case's message.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[9], c.expected);
  }
}

TEST(CANCorderFile, HeaderValues) {
  struct Case {
    const char* name;
    // An empty zone gives UTC, as the expected clock times show.
    std::string zone;
    // Pointers let one list hold messages of several classes. They are shared because an
    // initializer list copies its elements, which a unique_ptr does not allow.
    std::vector<std::shared_ptr<MessageBase>> messages;
    std::string expected;
    // What the listener hears. It can be shorter than the list of markers written, because number
    // 0 is not passed on.
    std::vector<std::string> markers;
  };
  const auto marker = [](uint16_t n, uint64_t t) { return std::make_shared<MarkerMessage>(n, t); };
  const auto can = [](uint64_t t, int32_t type) {
    return std::make_shared<CANExtTraceMessage>(frame(t, 0, type, 0x42, {0x11}));
  };
  // Duration and stop time follow the last record, measured from the whole second of the first.
  // With markers at 1.5 s and 2.0 s and a frame at 2.1 s the base is 1 s, so the duration is 1.1
  // s, cut to 0:00:01, and the stop is 12:00:02. A transmit request moves neither end: the one at
  // kBase does not start the file, so the error frame a second later does.
  const std::vector<Case> cases = {
      {"duration in whole seconds",
       "",
       {can(kBase + 700000, CAN_FRAME_RX), can(kBase + 3723900000ULL, CAN_FRAME_RX)},
       header("Tue Mar 03 12:00:00 2020", "2", "1:02:03", "Tue Mar 03 13:02:03 2020") +
           "00:00:00.700.0 CAN1 Rx ---- Pre        42  11\r\n01:02:03.900.0 CAN1 Rx ---- Pre        42  11\r\n",
       {}},
      {"markers alone start and fill a file; number 0 is not reported but turns the phase",
       "",
       {marker(0, kBase + 1500000), marker(6, kBase + 2000000), can(kBase + 2100000, CAN_FRAME_RX)},
       header("Tue Mar 03 12:00:01 2020", "3", "0:00:01", "Tue Mar 03 12:00:02 2020") +
           "00:00:00.500.0 Event Marker\r\n00:00:01.000.0 Event Marker\r\n"
           "00:00:01.100.0 CAN1 Rx ---- Post       42  11\r\n",
       {"marker 6"}},
      {"transmit requests and other messages are not records",
       "",
       {can(kBase, CAN_FRAME_TXRQ), can(kBase + 1000000, CAN_FRAME_ERROR), can(kBase + 5000000, CAN_FRAME_TXRQ),
        std::make_shared<SerialDataTraceMessage>(kBase + 6000000, 0, SERIAL_PROTO_NONE, 0, "NEW ", 1, 0x41)},
       header("Tue Mar 03 12:00:01 2020", "1", "0:00:00", "Tue Mar 03 12:00:01 2020") +
           "00:00:00.000.0 CAN1 ErrorFrame\r\n",
       {}},
      {"clock times in the writer's zone",
       "CET-1CEST,M3.5.0,M10.5.0/3",
       {can(kBase + 3600000000ULL, CAN_FRAME_RX)},
       header("Tue Mar 03 14:00:00 2020", "1", "0:00:00", "Tue Mar 03 14:00:00 2020", "Tue Mar 03 15:05:09 2020") +
           "00:00:00.000.0 CAN1 Rx ---- Pre        42  11\r\n",
       {}},
      {"time stamp 0 leaves the duration and stop time blank",
       "",
       {can(0, CAN_FRAME_RX)},
       header("Thu Jan 01 00:00:00 1970", "1", "", "") + "00:00:00.000.0 CAN1 Rx ---- Pre        42  11\r\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WrittenAt writtenAt;
    TempDir dir;
    CANCorderFile writer;
    Events events;
    writer.addListener(&events);
    writer.setTimeZone(c.zone);
    ASSERT_TRUE(writer.open(dir.file("h.asc")));
    for (const auto& message : c.messages) writer.write(*message);
    ASSERT_TRUE(writer.close()) << writer.getLastError();
    // The whole file is compared, so the padding of the header fields and the line endings count
    // too.
    EXPECT_EQ(testsupport::readFile(dir.file("h.asc")), c.expected);
    EXPECT_EQ(events.seen, c.markers);
  }
}

// The header comes only with the first record, and a transmit request is none. Through the wrapper
// this ends as a success with an empty name and nothing left in the folder. The bare writer leaves
// its file in place with no bytes in it.
TEST(CANCorderFile, AFileWithoutRecordsStaysEmptyAndClosesCleanly) {
  WrittenAt writtenAt;
  TempDir dir;
  ConversionFileWrapper wrapper(std::make_unique<CANCorderFile>(), CANCorderFile::formatDescription());
  wrapper.setFolder(dir.str());
  ASSERT_TRUE(wrapper.openTemporaryFile());
  wrapper.write(frame(kBase, 0, CAN_FRAME_TXRQ, 0x42, {}));
  EXPECT_FALSE(wrapper.hasData());
  std::string finalName;
  EXPECT_TRUE(wrapper.renameToFinalName(finalName)) << wrapper.getLastError().second;
  EXPECT_TRUE(finalName.empty());
  EXPECT_TRUE(testsupport::treeOf(dir.path()).empty());

  CANCorderFile writer;
  ASSERT_TRUE(writer.open(dir.file("e.asc")));
  EXPECT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_EQ(testsupport::readFile(dir.file("e.asc")), "");
}

// The time base, the count and the first time stamp start anew with each open: the frame at 61.5 s
// gives a base of 61 s and the line time 00:00:00.500.0. The phase belongs to the writer, so the
// marker in the first file still makes this frame Post.
TEST(CANCorderFile, EachFileOfASplitHasItsOwnHeaderAndCount) {
  WrittenAt writtenAt;
  TempDir dir;
  CANCorderFile writer;
  ASSERT_TRUE(writer.open(dir.file("1.asc")));
  writer.write(frame(kBase + 100, 0, CAN_FRAME_RX, 1, {}));
  writer.write(MarkerMessage(2, kBase + 200));
  writer.write(frame(kBase + 300, 0, CAN_FRAME_RX, 1, {}));
  ASSERT_TRUE(writer.close());
  ASSERT_TRUE(writer.open(dir.file("2.asc")));
  writer.write(frame(kBase + 61500000, 0, CAN_FRAME_RX, 1, {}));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(writer.getFirstTimeStamp(), kBase + 61000000);
  EXPECT_EQ(testsupport::readFile(dir.file("2.asc")),
            header("Tue Mar 03 12:01:01 2020", "1", "0:00:00", "Tue Mar 03 12:01:01 2020") +
                "00:00:00.500.0 CAN1 Rx ---- Post        1  \r\n");  // the phase goes on
}

// ---- a CAN drive, read back by the independent reader

TEST(CANCorderFile, ACanDriveComesBackThroughTheIndependentReader) {
  // The numbers that mt19937 gives for a seed are fixed by the C++ standard, and they are reduced
  // with % because the results of the library's distributions may differ between implementations.
  // The same drive thus comes back everywhere.
  const uint32_t seed = 20260613;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  WrittenAt writtenAt;
  TempDir dir;
  CANCorderFile writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("drive_CANCORDER.asc")));

  std::vector<std::string> records;
  std::vector<std::string> markers;
  // The expected times count from kBase, which holds only if the first record falls within
  // 12:00:00. Steps of less than 5 ms leave room for 130 messages before that second ends.
  uint64_t t = kBase + 345678;
  bool post = false;
  // Time of the last message that counts as a record; the expected duration and stop time come
  // from it.
  uint64_t last = 0;
  for (int i = 0; i < 3000; ++i) {
    t += random() % 5000;
    // One draw settles the kind: 0 and 1 are markers, 2 and 3 error frames, 4 to 6 transmit
    // requests, 7 to 29 sent frames and the rest received ones.
    const uint32_t pick = random() % 100;
    const uint64_t elapsed = t - kBase;
    if (pick < 2) {
      const auto number = static_cast<uint16_t>(random() % 4);
      writer.write(MarkerMessage(number, t));
      // The file keeps steps of 100 us, so the expected time is cut the same way: 345678 becomes
      // 345600.
      records.push_back("marker " + std::to_string(elapsed / 100 * 100));
      // Number 0 is a record and turns the phase like the others, but the listener does not hear
      // of it.
      if (number != 0) markers.push_back("marker " + std::to_string(number));
      post = true;
      last = t;
      continue;
    }
    const auto channel = static_cast<uint8_t>(random() % 4);
    const bool extended = random() % 4 == 0;
    const uint32_t id = extended ? random() & 0x1FFFFFFF : random() & 0x7FF;
    // Draws 2 to 9 get 12 to 64 bytes and the others 0 to 8. Of the long ones only 7 to 9 show
    // their data in the file, as sent frames.
    std::vector<uint8_t> data(pick < 10 ? 12 + random() % 53 : random() % 9);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    const int32_t type = pick < 4 ? CAN_FRAME_ERROR : pick < 7 ? CAN_FRAME_TXRQ : pick < 30 ? CAN_FRAME_TX : CAN_FRAME_RX;
    writer.write(frame(t, channel, type, id, data, extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD));
    // This must come before last is set, or a request at the end of the drive could move the
    // expected stop time.
    if (type == CAN_FRAME_TXRQ) continue;
    last = t;
    const std::string where = std::to_string(elapsed / 100 * 100) + " " + std::to_string(channel + 1);
    if (type == CAN_FRAME_ERROR) {
      records.push_back("error-frame " + where);
      continue;
    }
    // The reader gives the data as one run of digits without spaces, and "-" for a frame without
    // data.
    std::string hex;
    for (const uint8_t b : data) {
      char text[4];
      std::snprintf(text, sizeof text, "%02x", b);
      hex += text;
    }
    char idText[16];
    std::snprintf(idText, sizeof idText, "%x", id);
    records.push_back("frame " + where + (type == CAN_FRAME_TX ? " Tx " : " Rx ") + (post ? "Post " : "Pre ") +
                      idText + " " + (hex.empty() ? "-" : hex));
  }
  writer.write(SerialDataTraceMessage(t + 1, 0, SERIAL_PROTO_NONE, 0, "NEW ", 3, 0x41));  // not a record
  ASSERT_TRUE(writer.close()) << writer.getLastError();

  // t starts at 12:00:00.345678; the drive stays within the hour.
  const uint64_t seconds = (last - kBase) / 1000000;
  char stopped[32];
  std::snprintf(stopped, sizeof stopped, "2020-03-03 12:%02u:%02u", static_cast<unsigned>(seconds / 60),
                static_cast<unsigned>(seconds % 60));
  // The reader reports five header values first and then the records in file order. Markers and
  // error frames are among the records, so they are part of the count.
  std::vector<std::string> expected = {"written 2020-03-03 14:05:09", "count " + std::to_string(records.size()),
                                       "duration " + std::to_string(seconds), "started 2020-03-03 12:00:00",
                                       std::string("stopped ") + stopped};
  expected.insert(expected.end(), records.begin(), records.end());
  EXPECT_EQ(readWithPython(dir, KRNX_CANCORDERREAD_SCRIPT, dir.file("drive_CANCORDER.asc")), expected);
  EXPECT_EQ(events.seen, markers);
}

}  // namespace

}  // namespace CANCorderFileTest

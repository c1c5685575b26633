// The ASC writer's frame: header, time texts, the time-stamp and marker pseudo frames, what it
// refuses, the end of a file, a full disk; CAN and CAN FD files read back by python-can.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AscTestSupport.h"
#include "config/DigitalToCANPseudoSettings.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "formats/asc/CANoeConversionLines.h"
#include "formats/asc/CANoeFile.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/most/MOST150TraceStatusMessage.h"
#include "messages/system/MarkerMessage.h"
#include "support/FullDiskWrapper.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace CANoeFileTest {

namespace {

using asctest::Bytes;
using asctest::can;
using asctest::kBegin;
using asctest::kSecond;
using asctest::linesOf;
using testsupport::TempDir;
using Messages = std::vector<std::shared_ptr<MessageBase>>;
namespace fs = std::filesystem;

// A POSIX zone rule, whose offset counts westward: CET-1 lies one hour east of UTC. Summer time
// runs from the last Sunday of March to the last of October, so 5 March is still standard time and
// 14:07:09 UTC reads 15:07:09.
const std::string kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// These two lines follow the date line, which makes the header three lines long. The tests that
// index lines[3] or erase three lines rely on that length.
const std::string kHeaderTail[] = {"base hex timestamps absolute", "no internal events logged"};

// Takes over the message and converts it to a shared pointer to the base. The case tables are
// filled from initializer lists, which copy their elements, so a unique_ptr could not be stored
// there.
std::shared_ptr<MessageBase> shared(std::unique_ptr<CANExtTraceMessage> message) { return message; }

// Time comes first here, as in can(), while the message's constructor takes the number first.
std::shared_ptr<MessageBase> marker(uint64_t time, uint16_t number) {
  return std::make_shared<MarkerMessage>(number, time);
}

// A standard received frame's line at a time after kBegin: "{Time} {Channel:3d} {ID:>15X} Rx ...".
std::string rxLine(const std::string& time, const std::string& channelAndId, const std::string& dataAndId) {
  // The two closing blanks belong to the format: an extended identifier puts an x in place of the
  // first one, as in "ID = 291x ".
  return time + channelAndId + " Rx   d " + dataAndId + "  ";
}

// The writer's file of the messages, as lines.
std::vector<std::string> fileLines(CANoeFile& writer, const TempDir& dir, const Messages& messages) {
  // The name is fixed, so a test can hand dir.file("trace.asc") to python-can afterwards. Span,
  // zone and pseudo frame settings must be set before the call, because the file is opened, filled
  // and closed in here.
  const std::string path = dir.file("trace.asc");
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(writer.open(path));
  for (const auto& message : messages) writer.write(*message);
  EXPECT_TRUE(writer.close()) << writer.getLastError();
  return linesOf(testsupport::readFile(path));
}

TEST(CANoeFile, DescribesItsFormat) {
  const FormatInfo& info = CANoeFile::formatDescription();
  EXPECT_STREQ(info.getId(), "CANOE");
  EXPECT_STREQ(info.getExtension(), ".asc");
  EXPECT_FALSE(info.isBinary());
  EXPECT_TRUE(info.isMultiChannelSupport());
  EXPECT_EQ(std::string(info.getName("en")), "CANoe ASCII Format");
  EXPECT_EQ(std::string(info.getName("de")), "CANoe ASCII Format");
}

TEST(CANoeFile, HeaderDatesTheSpanBeginOnceBeforeTheFirstRecord) {
  struct Case {
    const char* name;
    const char* zone;
    bool spanSet;
    Messages messages;
    std::vector<std::string> lines;
  };
  // Times are in microseconds, so kBegin + 1500000 appears as 1.500000 in the line.
  const auto frame = shared(can(kBegin + 1500000, 0, 0, 0, 0, 0x123, {0x01, 0xFF}));
  // A frame type that is none gives no line, but a header.
  const auto lineless = shared(can(kBegin + 5, 0, 4, 0, 0, 0x123, {}));
  const std::string line = rxLine("   1.500000", "   1             123", "2 01 FF Length = 0 Bitcount = 0 ID = 291");
  // The expected lines show what starts a file: the first record that is not a marker brings the
  // header, even if it gives no line itself. With no record or with markers alone the file stays
  // empty.
  const std::vector<Case> cases = {
      {"span begin in UTC", "", true, {frame, frame},
       {"date Fri Mar  5 14:07:09 2021", kHeaderTail[0], kHeaderTail[1], line, line}},
      {"span begin in local time", kCentralEurope.c_str(), true, {frame},
       {"date Fri Mar  5 15:07:09 2021", kHeaderTail[0], kHeaderTail[1], line}},
      {"first record without a line", "", true, {lineless, frame},
       {"date Fri Mar  5 14:07:09 2021", kHeaderTail[0], kHeaderTail[1], line}},
      {"no record", "UTC0", false, {}, {}},
      {"markers only", "", true, {marker(kBegin, 1), marker(kBegin + 1, 2)}, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CANoeFile writer;
    asctest::Events events;
    writer.addListener(&events);
    writer.setTimeZone(c.zone);
    if (c.spanSet) writer.setTimeSpan(kBegin, kBegin + 3600 * kSecond);
    EXPECT_EQ(fileLines(writer, dir, c.messages), c.lines) << c.name;
    // A marker before the header is not heard of either.
    for (const std::string& seen : events.seen) EXPECT_EQ(seen.rfind("marker", 0), std::string::npos) << c.name;
    // Asked after fileLines has closed the file, so the answer has to outlast the close.
    EXPECT_EQ(writer.isHeaderWritten(), !c.lines.empty()) << c.name;
  }
}

// A span that begins within a second: the date line holds that whole second and the line times
// count from it, so python-can's absolute time (date plus line time) is each record's own.
TEST(CANoeFile, DateLinePlusLineTimeIsTheRecordsTime) {
  TempDir dir;
  CANoeFile writer;
  // 120 ms past the whole second. If line times counted from here instead of from the second in
  // the date line, the absolute times read back would all be 0.12 s too early.
  const uint64_t begin = kBegin + 120000;
  writer.setTimeSpan(begin, begin + 3600 * kSecond);
  // The span begin itself, a time in the next second and the last microsecond of the hour after
  // kBegin, which must print as 3599.999999 without rounding up.
  const std::vector<uint64_t> times = {begin, kBegin + 1500000, kBegin + 3599 * kSecond + 999999};
  Messages messages;
  for (const uint64_t t : times) messages.push_back(shared(can(t, 0, 0, 0, 0, 0x123, {0x01})));
  const std::vector<std::string> lines = fileLines(writer, dir, messages);
  // Stops the test before lines[0] is read from an empty vector.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "date Fri Mar  5 14:07:09 2021");
  std::string output;
  EXPECT_EQ(testsupport::runPython(
                dir, std::string("'") + KRNX_ASCREAD_SCRIPT + "' --absolute '" + dir.file("trace.asc") + "'", &output),
            0)
      << output;
  std::vector<std::string> read;
  std::istringstream in(output);
  // The first two words of an output line are its kind and its time; getline swallows the
  // remaining fields so that the next round starts on a new line.
  for (std::string kind, time, rest; in >> kind >> time && std::getline(in, rest);) read.push_back(time);
  std::vector<std::string> expected;
  for (const uint64_t t : times) {
    char text[32];
    // Seconds and microseconds are split as integers, which keeps all digits exact. The fraction
    // is padded to six places: a remainder of 5 would give .000005, not .5.
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(t / kSecond),
                  static_cast<unsigned long long>(t % kSecond));
    expected.push_back(text);
  }
  EXPECT_EQ(read, expected) << output;
}

TEST(CANoeFile, AWriterWithoutSpanDatesItsHeaderAtTheEpoch) {
  TempDir dir;
  CANoeFile writer;
  const auto lines = fileLines(writer, dir, {shared(can(3 * kSecond, 0, 0, 0, 0, 0x1, {}))});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "date Thu Jan  1 00:00:00 1970");
  // Without a span begin the times count from 1970.
  EXPECT_EQ(lines[3], rxLine("   3.000000", "   1               1", "0 Length = 0 Bitcount = 0 ID = 1"));
  // The first time stamp is absolute and does not depend on a span having been set.
  EXPECT_EQ(writer.getFirstTimeStamp(), 3 * kSecond);
}

TEST(CANoeFile, EveryFileOfTheWriterHasItsHeaderAndFirstTimeStamp) {
  TempDir dir;
  CANoeFile writer;
  writer.setTimeSpan(kBegin, kBegin);
  // One writer produces both files, so header flag and time stamps left over from the first would
  // show up in the second.
  for (const char* name : {"first.asc", "second.asc"}) {
    ASSERT_TRUE(writer.open(dir.file(name)));
    // On the second round this proves that open clears the flag which the first file had set.
    EXPECT_FALSE(writer.isHeaderWritten());
    writer.write(*can(kBegin + 2 * kSecond + 250000, 0, 0, 0, 0, 0x7, {}));
    ASSERT_TRUE(writer.close());
    const auto lines = linesOf(testsupport::readFile(dir.file(name)));
    ASSERT_EQ(lines.size(), 4u) << name;
    EXPECT_EQ(lines[0], "date Fri Mar  5 14:07:09 2021") << name;
    EXPECT_EQ(lines[3], rxLine("   2.250000", "   1               7", "0 Length = 0 Bitcount = 0 ID = 7")) << name;
    // The first time stamp is cut to its whole second, the last one is not: a record at 2.25 s
    // gives 2 s here and 2.25 s in the next check.
    EXPECT_EQ(writer.getFirstTimeStamp(), kBegin + 2 * kSecond) << name;
    EXPECT_EQ(writer.getLastTimeStamp(), kBegin + 2 * kSecond + 250000) << name;
  }
}

// 2024-03-05 14:07:09 UTC.
constexpr uint64_t kMarch2024 = 1709647629ULL * kSecond;

// The bit positions lie eight apart, so each field fills one byte of the data, lowest position
// first: hour, minute, second, day, month, year. 14:07:09 on 5 March gives 0E 07 09 05 03. The
// year keeps its low byte: 2024 is 0x7E8, which leaves E8, or 232.
CANPseudoMsgSettings timeStampSettings(int32_t dlc) {
  CANPseudoMsgSettings settings;
  settings.timeStampActive = true;
  // Channel indexes count from zero; the line shows this one as channel 2.
  settings.channelIndexTimeStamp = 1;
  settings.dlcTimeStamp = dlc;
  settings.canIdTimeStamp = 0x100;
  settings.hourBitPos = 0;
  settings.minBitPos = 8;
  settings.secBitPos = 16;
  settings.dayBitPos = 24;
  settings.monthBitPos = 32;
  settings.yearBitPos = 40;
  return settings;
}

TEST(CANoeFile, TimeStampFrameComesOncePerSecondBeforeTheRecord) {
  struct Case {
    const char* name;
    int32_t dlc;
    const char* zone;
    std::vector<uint64_t> times;  // of received frames of ID 0x7, after kMarch2024
    std::vector<std::string> lines;
  };
  const auto record = [](const char* time) {
    return rxLine(time, "   1               7", "0 Length = 0 Bitcount = 0 ID = 7");
  };
  const auto stamp = [](const char* time, const char* dataAndLength) {
    return rxLine(time, "   2             100", dataAndLength);
  };
  // In the first case the records at 0.5 and 0.9 s share one stamp, set at the whole second 0. The
  // record at 1.0 s brings a new stamp of the same time ahead of it. Second 2 has no record and so
  // no stamp, and the one for 3.2 s is placed at 3.0.
  const std::vector<Case> cases = {
      {"hour 14, year field 232", 6, "UTC0", {500000, 900000, 1000000, 3200000},
       {stamp("   0.000000", "6 0E 07 09 05 03 E8 Length = 0 Bitcount = 0 ID = 256"), record("   0.500000"),
        record("   0.900000"), stamp("   1.000000", "6 0E 07 0A 05 03 E8 Length = 0 Bitcount = 0 ID = 256"),
        record("   1.000000"), stamp("   3.000000", "6 0E 07 0C 05 03 E8 Length = 0 Bitcount = 0 ID = 256"),
        record("   3.200000")}},
      {"local time", 4, kCentralEurope.c_str(), {0},
       {stamp("   0.000000", "4 0F 07 09 05 Length = 0 Bitcount = 0 ID = 256"), record("   0.000000")}},
      // The pseudo value has eight bytes; a longer DLC gives those.
      {"DLC above eight", 12, "UTC0", {0},
       {stamp("   0.000000", "8 0E 07 09 05 03 E8 00 00 Length = 0 Bitcount = 0 ID = 256"), record("   0.000000")}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CANoeFile writer;
    writer.setTimeZone(c.zone);
    writer.setTimeSpan(kMarch2024, kMarch2024);
    writer.setCanPseudoMsgSettings(timeStampSettings(c.dlc));
    Messages messages;
    for (const uint64_t t : c.times) messages.push_back(shared(can(kMarch2024 + t, 0, 0, 0, 0, 0x7, {})));
    auto lines = fileLines(writer, dir, messages);
    // Erasing three header lines from a shorter vector would be undefined behaviour, so the length
    // is asserted first.
    ASSERT_GE(lines.size(), 3u) << c.name;
    lines.erase(lines.begin(), lines.begin() + 3);
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(CANoeFile, MarkersAreHeardAndWrittenAsTriggerFrames) {
  struct Case {
    const char* name;
    bool trigger;
    int32_t bitPosition;
    int32_t dlc;
    std::vector<std::string> markerLines;
  };
  // The marker number 0x1234 is shifted left by the bit position and stored low byte first.
  // Position 0 gives 34 12; position 12 makes it 0x1234000, hence 00 40 23 01; position 72 acts
  // like 8 and gives 00 34 12.
  const std::vector<Case> cases = {
      {"trigger off", false, 0, 2, {}},
      {"number in the low bytes", true, 0, 2,
       {rxLine("   1.000000", "   4             3FF", "2 34 12 Length = 0 Bitcount = 0 ID = 1023")}},
      {"shifted by 12", true, 12, 4,
       {rxLine("   1.000000", "   4             3FF", "4 00 40 23 01 Length = 0 Bitcount = 0 ID = 1023")}},
      // The shift count is taken modulo 64.
      {"shift of 72", true, 72, 3,
       {rxLine("   1.000000", "   4             3FF", "3 00 34 12 Length = 0 Bitcount = 0 ID = 1023")}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CANoeFile writer;
    asctest::Events events;
    writer.addListener(&events);
    writer.setTimeSpan(kBegin, kBegin);
    CANPseudoMsgSettings settings;
    settings.triggerActive = c.trigger;
    settings.channelIndexTrigger = 3;
    settings.dlcTrigger = c.dlc;
    settings.canIdTrigger = 0x3FF;
    settings.triggerNumBitPos = c.bitPosition;
    writer.setCanPseudoMsgSettings(settings);
    // The frame has to come first: it brings the header, and a marker ahead of the header would be
    // neither written nor reported.
    auto lines = fileLines(writer, dir, {shared(can(kBegin, 0, 0, 0, 0, 0x7, {})), marker(kBegin + kSecond, 0x1234)});
    ASSERT_GE(lines.size(), 4u) << c.name;
    // Drops the three header lines and the line of the leading frame, leaving what the marker
    // produced.
    lines.erase(lines.begin(), lines.begin() + 4);
    EXPECT_EQ(lines, c.markerLines) << c.name;
    // The listener hears the marker in all cases, with the trigger frame switched off too. 4660 is
    // 0x1234 in decimal.
    EXPECT_EQ(events.seen, std::vector<std::string>{"marker 4660"}) << c.name;
  }
}

TEST(CANoeFile, RecordsItCannotShowAreReportedOrLeftOut) {
  struct Case {
    const char* name;
    std::shared_ptr<MessageBase> message;
    std::vector<std::string> seen;
  };
  // Declared before the table because its records are built from pointers into this buffer. The
  // empty spy frame passes the same pointer as begin and end.
  const Bytes frame(60, 0xAB);
  const std::vector<Case> cases = {
      {"Ethernet of another channel mode",
       std::make_shared<EthernetTraceMessage_RX>(kBegin, 0, ETHPROTO_UDPSERVER, frame.data(), frame.data() + 60),
       {"invalid CANOE 4"}},
      {"empty spy frame", std::make_shared<EthernetTraceMessage_TX>(kBegin, 0, ETHPROTO_SPYMODE, frame.data(), frame.data()),
       {}},
      {"MOST150 status", std::make_shared<MOST150TraceStatusMessage>(kBegin, 0, Bytes(16).data(), 16), {}},
      {"digital input without ports", std::make_shared<GpioTraceMessage>(kBegin), {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CANoeFile writer;
    asctest::Events events;
    writer.addListener(&events);
    const auto lines = fileLines(writer, dir, {c.message});
    // Refused before the header: the file stays empty. An empty digital record passes and
    // starts the file without a line of its own.
    if (c.message->getMessageId() == MSGID_GPIO)
      EXPECT_EQ(lines.size(), 3u) << c.name;
    else
      EXPECT_TRUE(lines.empty()) << c.name;
    // Distinguishes two kinds of refusal: the Ethernet record is reported to the listener, while
    // the other records pass without an event.
    EXPECT_EQ(events.seen, c.seen) << c.name;
  }
}

TEST(CANoeFile, DigitalInputsBecomeCanFramesOfTheirPortSettings) {
  DigitalToCANPseudoSettings settings;
  settings.setDigitalToCANPseudoActive(true);
  // The arguments are the active flag, the channel index from zero, the CAN identifier, the port
  // number and the extended flag. This entry therefore sends port 1 on channel 3 as standard frame
  // 321.
  settings.addPortSettings(DigitalPortSettings(true, 2, 0x321, 1, false));
  settings.addPortSettings(DigitalPortSettings(true, 0, 0x1234567, 2, true));
  settings.addPortSettings(DigitalPortSettings(false, 0, 0x22, 3, false));
  struct Case {
    uint16_t port;
    uint16_t data;
    std::string line;  // empty: reported as not written
  };
  // Port data is cut to its low byte, so 0x1A5 goes out as A5. Port 3 has an inactive setting and
  // port 4 has none; both end in an empty line and a report.
  const std::vector<Case> cases = {
      {1, 0x1A5, rxLine("   0.000000", "   3             321", "1 A5 Length = 0 Bitcount = 0 ID = 801")},
      {2, 0x0001, "   0.000000   1        1234567x Rx   d 1 01 Length = 0 Bitcount = 0 ID = 19088743x "},
      {3, 0x0001, ""},
      {4, 0x0001, ""},
  };
  for (const Case& c : cases) {
    CANoeFile writer;
    writer.setTimeSpan(kBegin, kBegin);
    writer.setDigitalToCanPseudoSettings(settings);
    asctest::Events events;
    writer.addListener(&events);
    GpioTraceMessage record(kBegin);
    GpioPortEntry entry;
    entry.port = c.port;
    entry.data = c.data;
    record.addPort(entry);
    EXPECT_EQ(writer.formatLine(record), c.line) << c.port;
    EXPECT_EQ(events.seen, c.line.empty() ? std::vector<std::string>{"invalid CANOE 19"} : std::vector<std::string>{})
        << c.port;
  }
}

TEST(CANoeFile, MessageConverterGetsLinesWithoutHeaderOrFile) {
  const auto lines = makeAscConversionLines();
  lines->setTimeSpan(kBegin, kBegin);
  // The time stamp frame is switched on, yet the line expected below stands alone: the converter's
  // lines come without stamp frames.
  CANPseudoMsgSettings settings = timeStampSettings(8);
  lines->setCanPseudoMsgSettings(settings);
  EXPECT_EQ(lines->buildLine(*can(kBegin + 1500000, 0, 0, 0, 0, 0x123, {0x01, 0xFF})),
            rxLine("   1.500000", "   1             123", "2 01 FF Length = 0 Bitcount = 0 ID = 291"));
  EXPECT_EQ(lines->buildLine(MarkerMessage(1, kBegin)), "");
  EXPECT_EQ(lines->getFileSize(), 0u);
  EXPECT_STREQ(lines->getFormatInfo().getId(), "CANOE");
}

// A mixed set of CAN and CAN FD frames, seeded; what python-can must read back for each.
struct Frame {
  std::shared_ptr<MessageBase> message;
  std::string expected;  // ascread.py's line
};

std::string hexData(const Bytes& data) {
  // The dash stands for no data, so that the line keeps the same number of fields.
  if (data.empty()) return "-";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t b : data) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

std::vector<Frame> seededFrames(uint32_t seed, size_t count) {
  std::mt19937 random(seed);
  // Above eight bytes CAN FD has just the lengths 12, 16, 20, 24, 32, 48 and 64, so a freely drawn
  // length could not be carried unchanged.
  static constexpr uint8_t kFdLengths[] = {0, 1, 8, 12, 16, 20, 24, 32, 48, 64};
  std::vector<Frame> frames;
  uint64_t time = kBegin;
  for (size_t i = 0; i < count; ++i) {
    // Adding at least 1 µs keeps the times strictly ascending, and so the order of the lines
    // unambiguous.
    time += random() % 5000 + 1;
    // 0 is standard, 1 extended, 2 CAN FD standard and 3 CAN FD extended.
    const auto format = static_cast<int32_t>(random() % 4);
    const bool fd = format >= 2;
    const bool extended = format == 1 || format == 3;
    // About one frame in seven is an error frame (1); the rest are split evenly between received
    // (0) and transmitted (2).
    const int32_t type = random() % 7 == 0 ? 1 : (random() % 2 == 0 ? 0 : 2);
    const uint8_t channel = static_cast<uint8_t>(random() % 4);
    // Gives 0, 0x40, 0x80 or 0xC0, which varies just the two flag bits. The low bits must stay
    // zero: an error code there would turn a data frame into an error frame line.
    const uint8_t state = fd ? static_cast<uint8_t>(random() % 4 * 0x40) : 0;
    const uint32_t id = static_cast<uint32_t>(random()) & (extended ? 0x1FFFFFFFu : 0x7FFu);
    const size_t length = type == 1 ? 0 : (fd ? kFdLengths[random() % 10] : random() % 9);
    Bytes data(length);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    auto message = can(time, channel, type, state, format, id, data);
    char prefix[64];
    const uint64_t micros = time - kBegin;
    // The channel is expected from zero, as python-can gives it, although the file itself counts
    // from one.
    std::snprintf(prefix, sizeof prefix, "msg %llu.%06llu %u ", static_cast<unsigned long long>(micros / 1000000),
                  static_cast<unsigned long long>(micros % 1000000), channel);
    std::string expected = prefix;
    if (type == 1) {
      // An error frame line carries no identifier python-can reads: it gives its own defaults
      // (identifier 0, extended, no flags) beside the channel, the time and the CAN FD kind.
      expected += fd ? "0 1 1 0 0 1 1 0 -" : "0 1 0 0 0 1 1 0 -";
    } else {
      std::ostringstream fields;
      // Hexadecimal applies to the identifier alone; without std::dec the length would come out in
      // hexadecimal as well, 64 as 40. Bit 0x40 is the bit-rate switch, bit 0x80 the error state.
      fields << std::hex << std::uppercase << id << std::dec << " " << extended << " " << fd << " "
             << ((state & 0x40) != 0) << " " << ((state & 0x80) != 0) << " 0 " << (type == 0) << " " << length << " "
             << hexData(data);
      expected += fields.str();
    }
    frames.push_back({std::move(message), expected});
  }
  return frames;
}

TEST(CANoeFile, PythonCanReadsTheFramesWritten) {
  // A new seed for each run widens the coverage over time; the trace below prints it on a failure,
  // so that the same frames can be made again.
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  const auto frames = seededFrames(seed, 400);
  TempDir dir;
  CANoeFile writer;
  writer.setTimeSpan(kBegin, kBegin);
  Messages messages;
  std::vector<std::string> expected;
  for (const Frame& frame : frames) {
    messages.push_back(frame.message);
    expected.push_back(frame.expected);
  }
  // The returned lines are not needed: python-can reads the file that the call leaves in dir.
  fileLines(writer, dir, messages);
  std::string output;
  const int status = testsupport::runPython(
      dir, std::string("'") + KRNX_ASCREAD_SCRIPT + "' '" + dir.file("trace.asc") + "'", &output);
  std::vector<std::string> read;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) read.push_back(line);
  EXPECT_EQ(status, 0) << output;
  // Fatal, because the loop below indexes both vectors by the expected size.
  ASSERT_EQ(read.size(), expected.size()) << output;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(read[i], expected[i]) << "frame " << i;
}

// The writer on a disk that fills up, behind the conversion's wrapper: the close fails with the
// write error and neither the final nor the temporary file stays. Runs in a child, which reports
// by its result.
bool fullDiskLeavesNoFile(const std::string& folder) {
  return testsupport::wrappedWriterLeavesNoFileOnFullDisk(
      std::make_unique<CANoeFile>(), CANoeFile::formatDescription(), folder, [](ConversionFileWrapper& wrapper) {
        const Bytes data{1, 2, 3, 4, 5, 6, 7, 8};
        // A line of these frames is more than 100 characters long, so 20000 of them come to over 2
        // MB of text, far beyond the 256 KiB disk of the test below.
        for (uint64_t i = 0; i < 20000; ++i) wrapper.write(*can(kBegin + i * 1000, 0, 0, 0, 1, 0x1234567, data));
      });
}

TEST(CANoeFile, FullDiskIsReportedAndLeavesNoFile) {
  testsupport::expectOnSmallDisks(256 * 1024, fullDiskLeavesNoFile);
}

}  // namespace

}  // namespace CANoeFileTest

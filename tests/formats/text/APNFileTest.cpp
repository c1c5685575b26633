// The APN writer: time stamps before the lines of the carried protocol that begin with 0xAA or
// 0xBB (line ends inside a record, at its start and split between two records), the bytes
// unchanged, markers to the listeners, the line state across a split, the zone, and a chunked
// stream read back by the independent reader (tests/support/apnread.py).
#include "formats/text/APNFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "common/TimeStampTexts.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace APNFileTest {

namespace {

using testsupport::TempDir;
using writertest::Events;
using writertest::hexOf;
using writertest::kStamp;
using writertest::readWithPython;

const std::string kAt0 = "05.03.2021 14:07:09.0421 ";
const std::string kAt1 = "05.03.2021 14:07:10.0421 ";  // kStamp + 1 s

SerialDataTraceMessage serial(uint64_t timeStamp, const std::string& bytes, uint8_t channel = 0) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return SerialDataTraceMessage(timeStamp, channel, SERIAL_PROTO_NONE, 0, data, data + bytes.size());
}

std::string repeated(const std::string& text, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += text;
  return all;
}

struct Record {
  uint64_t timeStamp;
  std::string bytes;
};

std::string writeRecords(const std::vector<Record>& records, const std::string& zone = "") {
  TempDir dir;
  APNFile writer;
  writer.setTimeZone(zone);
  if (!writer.open(dir.file("a_APN.txt"))) return "<not opened>";
  for (const Record& r : records) writer.write(serial(r.timeStamp, r.bytes));
  if (!writer.close()) return "<not closed> " + writer.getLastError();
  return testsupport::readFile(dir.file("a_APN.txt"));
}

TEST(APNFile, StampsBeforeLinesThatBeginWithTheLeadBytes) {
  struct Case {
    const char* name;
    std::vector<Record> records;
    std::string expected;
  };
  const uint64_t t1 = kStamp + 1000000;
  const std::vector<Case> cases = {
      {"first record of the writer begins a line", {{kStamp, "\xAA\x01\r\n"}}, kAt0 + "\xAA\x01\r\n"},
      {"0xBB after a record that ended with CR LF", {{kStamp, "x\r\n"}, {t1, "\xBB\x02"}}, "x\r\n" + kAt1 + "\xBB\x02"},
      {"CR at the end of one record, LF 0xAA at the start of the next", {{kStamp, "x\r"}, {t1, "\n\xAA\x03"}},
       "x\r\n" + kAt1 + "\xAA\x03"},
      {"three lines inside one record, all with its time",
       {{kStamp, "\x01\r\n\xAA\x02\r\n\xBB\x03\r\n\xAA\x04"}},
       "\x01\r\n" + kAt0 + "\xAA\x02\r\n" + kAt0 + "\xBB\x03\r\n" + kAt0 + "\xAA\x04"},
      {"other lead bytes and bare line ends get none",
       {{kStamp, "\x55\r\n\x56\n\xAA\r\xBB\r\n"}}, std::string("\x55\r\n\x56\n\xAA\r\xBB\r\n")},
      {"0xAA in the middle of a line gets none", {{kStamp, "x"}, {t1, "\xAA\x01"}}, "x\xAA\x01"},
      {"CR, then LF alone: the next 0xAA begins a line", {{kStamp, "x\r"}, {t1, "\n"}, {t1, "\xAA"}},
       "x\r\n" + kAt1 + "\xAA"},
      {"a record that ends with CR LF after one without CR", {{kStamp, "x"}, {t1, "y\r\n"}, {t1, "\xBB"}},
       "xy\r\n" + kAt1 + "\xBB"},
      // A CR before a record that ends in a bare LF makes no line end: 0xAA stays mid-line.
      {"CR, then a record ending in a bare LF", {{kStamp, "x\r"}, {t1, "y\n"}, {t1, "\xAA"}},
       std::string("x\ry\n\xAA")},
      {"empty records change nothing", {{kStamp, "x\r\n"}, {t1, ""}, {t1, "\xAA"}}, "x\r\n" + kAt1 + "\xAA"},
      {"CR LF split by an empty record", {{kStamp, "x\r"}, {t1, ""}, {t1, "\n\xBB"}}, "x\r\n" + kAt1 + "\xBB"},
      {"NUL and 8-bit bytes pass unchanged", {{kStamp, std::string("\0\xFF\x80", 3)}}, std::string("\0\xFF\x80", 3)},
      {"the open end", {{MAX_TIME, "\xAA"}}, "MAX_TIME \xAA"},
      // Long records: line ends met at every place of the bytes, the 64th and 65th too.
      {"CR LF at the end of the first 64 bytes", {{kStamp, std::string(62, 'x') + "\r\n\xAA\r\n\xBB"}},
       std::string(62, 'x') + "\r\n" + kAt0 + "\xAA\r\n" + kAt0 + "\xBB"},
      {"CR LF across the 64th byte", {{kStamp, std::string(63, 'x') + "\r\n\xBB" + std::string(70, 'y')}},
       std::string(63, 'x') + "\r\n" + kAt0 + "\xBB" + std::string(70, 'y')},
      {"many lines in one long record", {{kStamp, repeated("\r\n\xAA", 60)}}, repeated("\r\n" + kAt0 + "\xAA", 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writeRecords(c.records), c.expected);
  }
  EXPECT_EQ(writeRecords({{kStamp, "\xAA"}}, "CET-1CEST,M3.5.0,M10.5.0/3"), "05.03.2021 15:07:09.0421 \xAA");
}

TEST(APNFile, BytesKeptBehindARecordInItsStringAreNotWritten) {
  // A record cut short keeps its earlier bytes behind its end, in the string's own array (short
  // and long strings): line ends and lead bytes there start no line and get no time.
  for (const std::string& before : {std::string("\r\n\xAA\r\n\xAA\r\n\xAA"), repeated("\r\n\xBB", 20)}) {
    SCOPED_TRACE(before.size());
    TempDir dir;
    APNFile writer;
    ASSERT_TRUE(writer.open(dir.file("a_APN.txt")));
    SerialDataTraceMessage cut = serial(kStamp, before);
    cut.resize(3);  // "\r\n" and a lead byte
    writer.write(cut);
    cut.resize(1);  // CR: the next record's LF ends the line
    writer.write(cut);
    writer.write(serial(kStamp, "\n\xBB"));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(testsupport::readFile(dir.file("a_APN.txt")), "\r\n" + kAt0 + before[2] + "\r\n" + kAt0 + "\xBB");
  }
}

TEST(APNFile, TimesFollowAChangeOfZoneWithinOneSecond) {
  TempDir dir;
  APNFile writer;
  ASSERT_TRUE(writer.open(dir.file("z_APN.txt")));
  writer.write(serial(kStamp, "\xAA\r\n"));
  writer.write(serial(kStamp + 100, "\xBB\r\n"));
  writer.setTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  writer.write(serial(kStamp + 200, "\xAA\r\n"));
  writer.setTimeZone("");
  writer.write(serial(kStamp + 300, "\xBB"));
  writer.write(serial(MAX_TIME, "\r\n\xAA"));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("z_APN.txt")),
            "05.03.2021 14:07:09.0421 \xAA\r\n05.03.2021 14:07:09.0422 \xBB\r\n"
            "05.03.2021 15:07:09.0423 \xAA\r\n05.03.2021 14:07:09.0424 \xBB\r\nMAX_TIME \xAA");
}

TEST(APNFile, MarkersNameTheFileOnceARecordHasStartedIt) {
  TempDir dir;
  APNFile writer;
  Events first;
  Events second;
  writer.addListener(&first);
  writer.addListener(&second);
  ASSERT_TRUE(writer.open(dir.file("m_APN.txt")));
  writer.write(MarkerMessage(1, kStamp - 10));   // before the first serial record: nobody hears
  writer.write(CANExtTraceMessage(kStamp - 5));  // not a serial record: ignored, nobody hears
  EXPECT_FALSE(writer.hasData());
  writer.write(serial(kStamp, ""));  // empty, but it starts the file
  writer.write(MarkerMessage(0, kStamp + 1));
  writer.write(serial(kStamp + 2, "\xAA"));
  writer.write(MarkerMessage(7, kStamp + 3));
  writer.write(serial(kStamp + 4, ""));  // the last time stamp stays that of the last bytes
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp);
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp + 2);
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("m_APN.txt")), "05.03.2021 14:07:09.0422 \xAA");
  EXPECT_EQ(first.seen, (std::vector<std::string>{"marker 0", "marker 7"}));
  EXPECT_EQ(second.seen, first.seen);
}

// A serial record of a class derived from the record class, and a message that carries the
// serial ID without being a serial record.
struct TaggedSerial : SerialDataTraceMessage {
  TaggedSerial(uint64_t timeStamp, const std::string& bytes)
      : SerialDataTraceMessage(timeStamp, 0, SERIAL_PROTO_NONE, 0, reinterpret_cast<const uint8_t*>(bytes.data()),
                               reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()) {}
};
struct NotSerial : MessageBase {
  explicit NotSerial(uint64_t timeStamp) : MessageBase(MSGID_SERIAL, timeStamp) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<NotSerial>(*this); }
  bool equals(const MessageBase&) const override { return false; }
  std::ostream& print(std::ostream& os) const override { return os; }
};

TEST(APNFile, OtherClassesWithTheSerialId) {
  TempDir dir;
  APNFile writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("c_APN.txt")));
  writer.write(NotSerial(kStamp - 1));  // nothing to write, nothing started
  EXPECT_EQ(writer.getFirstTimeStamp(), 0U);
  writer.write(TaggedSerial(kStamp, "\xAA\x01\r\n"));
  writer.write(NotSerial(kStamp + 1));
  writer.write(serial(kStamp + 2, "\xBB"));
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp);
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp + 2);
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("c_APN.txt")), kAt0 + "\xAA\x01\r\n" + "05.03.2021 14:07:09.0422 \xBB");
  EXPECT_TRUE(events.seen.empty());
}

TEST(APNFile, ASplitFileContinuesTheLineState) {
  TempDir dir;
  APNFile writer;
  ASSERT_TRUE(writer.open(dir.file("1_APN.txt")));
  writer.write(serial(kStamp, "\xAA\x01\r"));
  ASSERT_TRUE(writer.close());
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("2_APN.txt")));
  writer.write(MarkerMessage(4, kStamp + 500000));  // the new file has not started yet
  writer.write(serial(kStamp + 1000000, "\n\xBB\x02\r\n"));
  writer.write(serial(kStamp + 1000000, "\xAA"));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("1_APN.txt")), kAt0 + "\xAA\x01\r");
  EXPECT_EQ(testsupport::readFile(dir.file("2_APN.txt")), "\n" + kAt1 + "\xBB\x02\r\n" + kAt1 + "\xAA");
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp + 1000000);
  EXPECT_TRUE(events.seen.empty());
}

// ---- a chunked stream, read back by the independent reader

// One seeded stream cut into records: short ones as a serial line delivers them, and long ones
// that the writer takes in several pieces.
void checkChunkedStream(size_t longestRecord) {
  const uint32_t seed = 20260611;
  SCOPED_TRACE("seed " + std::to_string(seed) + ", records up to " + std::to_string(longestRecord) + " bytes");
  std::mt19937 random(seed);
  // The carried protocol: lines of random bytes after a lead byte, ended by CR LF, among them
  // bare CRs and LFs; cut into records at random points, between CR and LF too.
  std::string stream;
  for (int line = 0; line < 2000; ++line) {
    static const char kLeads[] = {'\xAA', '\xBB', '\x55', '\x0A', '\x0D'};
    stream += kLeads[random() % sizeof kLeads];
    const size_t length = random() % 30;
    for (size_t i = 0; i < length; ++i) stream += static_cast<char>(random());
    stream += "\r\n";
  }
  std::vector<Record> records;
  uint64_t t = kStamp;
  for (size_t at = 0; at < stream.size();) {
    const size_t size = std::min<size_t>(stream.size() - at, random() % longestRecord);
    t += random() % 20000;
    records.push_back({t, stream.substr(at, size)});
    at += size;
  }

  TempDir dir;
  APNFile writer;
  ASSERT_TRUE(writer.open(dir.file("drive_APN.txt")));
  for (const Record& r : records) writer.write(serial(r.timeStamp, r.bytes, static_cast<uint8_t>(random() % 3)));
  ASSERT_TRUE(writer.close()) << writer.getLastError();

  // Each line of the stream as the layout has it: stamped with the record that holds its
  // first byte when that byte is 0xAA or 0xBB.
  std::vector<uint64_t> timeOfByte;
  for (const Record& r : records) timeOfByte.insert(timeOfByte.end(), r.bytes.size(), r.timeStamp);
  std::vector<std::string> expected;
  for (size_t start = 0; start < stream.size();) {
    const size_t end = stream.find("\r\n", start) + 2;
    const std::string line = stream.substr(start, end - start);
    const auto lead = static_cast<uint8_t>(line[0]);
    if (lead == 0xAA || lead == 0xBB)
      expected.push_back("stamped " + std::to_string(timeOfByte[start] / 100 * 100) + " " + hexOf(line));
    else
      expected.push_back("plain " + hexOf(line));
    start = end;
  }
  EXPECT_EQ(readWithPython(dir, KRNX_APNREAD_SCRIPT, dir.file("drive_APN.txt")), expected);
}

TEST(APNFile, AChunkedStreamComesBackThroughTheIndependentReader) {
  checkChunkedStream(40);
  checkChunkedStream(300);
}

}  // namespace

}  // namespace APNFileTest

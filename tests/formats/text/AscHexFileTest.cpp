// The ASCII-hex writer: bursts of serial bytes as lines (ended by a change of channel, by size
// and by age), the line layout, markers, the burst still open at close, a conversion whose only
// burst is open at its end, and a mixed serial drive read back by the independent reader
// (tests/support/aschexread.py).
#include "formats/text/AscHexFile.h"

#include <gtest/gtest.h>

#include <filesystem>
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
#include "support/TempDir.h"

namespace AscHexFileTest {

namespace {

using testsupport::TempDir;
using writertest::Events;
using writertest::hexOf;
using writertest::kStamp;
using writertest::linesOf;
using writertest::readWithPython;
namespace fs = std::filesystem;

const std::string kTime = "05.03.2021 14:07:09.0421";

SerialDataTraceMessage serial(uint64_t timeStamp, uint8_t channel, const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return SerialDataTraceMessage(timeStamp, channel, SERIAL_PROTO_NONE, 0, data, data + bytes.size());
}

struct Record {
  uint64_t timeStamp;
  uint8_t channel;
  std::string bytes;
};

// "41 41 41" for n bytes 'A'.
std::string hexRun(size_t n, const char* hex = "41") {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += (i == 0 ? "" : " ") + std::string(hex);
  return text;
}

TEST(AscHexFile, BurstsBecomeLines) {
  struct Case {
    const char* name;
    std::vector<Record> records;
    std::vector<std::string> expected;
  };
  const std::string a20(20, 'A');
  const std::vector<Case> cases = {
      {"a change of channel ends the line; close writes the last",
       {{kStamp, 0, a20}, {kStamp + 10000, 0, a20}, {kStamp + 20000, 1, "BBBBB"}},
       {kTime + "  SERIAL #1   | " + hexRun(40), "05.03.2021 14:07:09.0621  SERIAL #2   | " + hexRun(5, "42")}},
      {"50 bytes stay, the 51st ends the line with it", {{kStamp, 0, std::string(50, 'A')}, {kStamp + 1, 0, "A"}},
       {kTime + "  SERIAL #1   | " + hexRun(51)}},
      {"50000 us apart: one line", {{kStamp, 0, "A"}, {kStamp + 50000, 0, "B"}}, {kTime + "  SERIAL #1   | 41 42"}},
      {"50001 us apart: the later bytes end the line in it",
       {{kStamp, 0, "A"}, {kStamp + 50001, 0, "B"}, {kStamp + 50002, 0, "C"}},
       {kTime + "  SERIAL #1   | 41 42", "05.03.2021 14:07:09.0922  SERIAL #1   | 43"}},
      {"a record older than the line's start ends it with its bytes", {{kStamp, 0, "A"}, {kStamp - 1, 0, "B"}},
       {kTime + "  SERIAL #1   | 41 42"}},
      {"one long record is one line", {{kStamp, 0, std::string(200, 'A')}}, {kTime + "  SERIAL #1   | " + hexRun(200)}},
      {"channels counted from 1", {{kStamp, 9, "A"}, {kStamp, 255, "A"}, {kStamp, 0, "A"}},
       {kTime + "  SERIAL #10   | 41", kTime + "  SERIAL #256   | 41", kTime + "  SERIAL #1   | 41"}},
      {"byte values", {{kStamp, 0, std::string("\x00\x0A\xFF\x0D", 4)}}, {kTime + "  SERIAL #1   | 00 0A FF 0D"}},
      {"an empty record writes nothing", {{kStamp, 2, ""}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    AscHexFile writer;
    ASSERT_TRUE(writer.open(dir.file("h.txt")));
    for (const Record& r : c.records) writer.write(serial(r.timeStamp, r.channel, r.bytes));
    ASSERT_TRUE(writer.close()) << writer.getLastError();
    const std::string content = testsupport::readFile(dir.file("h.txt"));
    EXPECT_EQ(linesOf(content), c.expected);
    if (!c.expected.empty()) {
      EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
    }
  }
}

TEST(AscHexFile, TimesInTheWritersZoneAndSplitFiles) {
  TempDir dir;
  AscHexFile writer;
  writer.setTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  ASSERT_TRUE(writer.open(dir.file("1.txt")));
  writer.write(serial(kStamp, 3, "A"));
  writer.write(serial(kStamp + 1, 4, "B"));
  ASSERT_TRUE(writer.close());  // the open burst of channel 4 goes into the file that ends
  ASSERT_TRUE(writer.open(dir.file("2.txt")));
  writer.write(serial(kStamp + 2000000, 5, "C"));
  writer.write(serial(kStamp + 2000001, 5, "D"));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("1.txt"))),
            (std::vector<std::string>{"05.03.2021 15:07:09.0421  SERIAL #4   | 41",
                                      "05.03.2021 15:07:09.0422  SERIAL #5   | 42"}));
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("2.txt"))),
            (std::vector<std::string>{"05.03.2021 15:07:11.0421  SERIAL #6   | 43 44"}));
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp + 2000000);
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp + 2000001);
}

TEST(AscHexFile, MarkersReachTheListenersUnlessNumberedZero) {
  TempDir dir;
  AscHexFile writer;
  Events first;
  Events second;
  writer.addListener(&first);
  writer.addListener(&second);
  ASSERT_TRUE(writer.open(dir.file("m.txt")));
  writer.write(MarkerMessage(3, kStamp));  // before any serial record
  writer.write(MarkerMessage(0, kStamp));
  writer.write(CANExtTraceMessage(kStamp));  // not a serial record: ignored
  EXPECT_FALSE(writer.hasData());
  EXPECT_EQ(writer.getFirstTimeStamp(), 0u);
  writer.write(serial(kStamp, 0, "A"));
  writer.write(MarkerMessage(9, kStamp + 1));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("m.txt"))),
            (std::vector<std::string>{kTime + "  SERIAL #1   | 41"}));
  EXPECT_EQ(first.seen, (std::vector<std::string>{"marker 3", "marker 9"}));
  EXPECT_EQ(second.seen, first.seen);
}

// A message of the serial ID made by hand as another class: not a serial record.
class NotASerialRecord : public MessageBase {
 public:
  explicit NotASerialRecord(uint64_t timeStamp) : MessageBase(MSGID_SERIAL, timeStamp) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<NotASerialRecord>(*this); }
  bool equals(const MessageBase&) const override { return false; }
  std::ostream& print(std::ostream& os) const override { return os; }
};

// A serial record of a class derived from the record class.
class DerivedSerialRecord : public SerialDataTraceMessage {
 public:
  using SerialDataTraceMessage::SerialDataTraceMessage;
};

TEST(AscHexFile, SerialMessagesOfOtherClassesAreTakenByWhatTheyAre) {
  // Either once kept the writer from ever returning: it called itself for any other class.
  TempDir dir;
  AscHexFile writer;
  ASSERT_TRUE(writer.open(dir.file("c.txt")));
  writer.write(NotASerialRecord(kStamp));
  const std::string bytes = "A";
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  writer.write(DerivedSerialRecord(kStamp, 0, SERIAL_PROTO_NONE, 0, data, data + bytes.size()));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(linesOf(testsupport::readFile(dir.file("c.txt"))),
            (std::vector<std::string>{kTime + "  SERIAL #1   | 41"}));
}

TEST(AscHexFile, AConversionWhoseOnlyLineIsStillOpenKeepsItsFile) {
  // The conversion asks whether a file holds data before it closes it; bytes that wait for
  // their line are data.
  TempDir dir;
  ConversionFileWrapper wrapper(std::make_unique<AscHexFile>(), AscHexFile::formatDescription());
  wrapper.setFolder(dir.str());
  ASSERT_TRUE(wrapper.openTemporaryFile());
  EXPECT_FALSE(wrapper.hasData());
  wrapper.write(serial(kStamp, 0, "AT\r\n"));
  EXPECT_TRUE(wrapper.hasData());
  std::string finalName;
  ASSERT_TRUE(wrapper.renameToFinalName(finalName));
  ASSERT_FALSE(finalName.empty());
  EXPECT_EQ(linesOf(testsupport::readFile(finalName)),
            (std::vector<std::string>{kTime + "  SERIAL #1   | 41 54 0D 0A"}));
}

// ---- a mixed serial drive, read back by the independent reader

TEST(AscHexFile, ASerialDriveComesBackThroughTheIndependentReader) {
  const uint32_t seed = 20260612;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Runs of records on one channel, a few milliseconds apart, now and then a pause or a long
  // record; the channel changes between runs.
  std::vector<Record> records;
  uint64_t t = kStamp;
  for (int run = 0; run < 300; ++run) {
    const auto channel = static_cast<uint8_t>(random() % 4);
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      t += random() % 8 == 0 ? 60000 + random() % 100000 : random() % 15000;
      std::string bytes(random() % 10 == 0 ? 60 + random() % 100 : 1 + random() % 16, '\0');
      for (char& b : bytes) b = static_cast<char>(random());
      records.push_back({t, channel, bytes});
    }
  }

  TempDir dir;
  AscHexFile writer;
  ASSERT_TRUE(writer.open(dir.file("drive.txt")));
  for (const Record& r : records) writer.write(serial(r.timeStamp, r.channel, r.bytes));
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  const std::vector<std::string> read = readWithPython(dir, KRNX_ASCHEXREAD_SCRIPT, dir.file("drive.txt"));

  // The lines must give back every record's bytes in order, each line the records of one
  // channel from the time of its first, and a line must end exactly where the next record
  // changes channel or where its bytes exceed 50 or span more than 50 ms.
  std::vector<std::string> expected;
  std::string bytes;
  uint64_t start = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    if (bytes.empty()) start = r.timeStamp;
    bytes += r.bytes;
    const bool last = i + 1 == records.size();
    if (last || records[i + 1].channel != r.channel || bytes.size() > 50 || r.timeStamp - start > 50000) {
      expected.push_back("line " + std::to_string(start / 100 * 100) + " " + std::to_string(r.channel + 1) + " " +
                         hexOf(bytes));
      bytes.clear();
    }
  }
  EXPECT_EQ(read, expected);
}

}  // namespace

}  // namespace AscHexFileTest

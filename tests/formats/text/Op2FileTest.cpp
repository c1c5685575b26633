// The OP2 writer: its records against a hand-made golden file and through the independent
// reader (tests/support/op2read.py), the time since local midnight in the conversion's zone,
// status changes, markers as pseudo frames, control data that does not fit, and split files.
#include "formats/text/Op2File.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MostTestMessages.h"
#include "WriterTestSupport.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace Op2FileTest {

namespace {

using mosttest::Bytes;
using testsupport::TempDir;

// 05.03.2021 00:00:00 UTC.
constexpr uint64_t kMidnight = 1614902400ULL * 1000000ULL;
// Time stamps count microseconds, the records milliseconds.
constexpr uint64_t kMs = 1000;
constexpr uint64_t kDay = 86400ULL * 1000000ULL;
// POSIX zone rule, where the sign counts west of Greenwich: CET-1 is one hour ahead of UTC. Summer
// time starts on the last Sunday of March, so the early March day used here has the one-hour
// offset.
const std::string kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Keeps the callbacks as text in the order they arrive, so that a test can compare the whole
// sequence at once.
struct Events : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase&) override { seen.push_back("invalid " + formatId); }
  void onMarker(uint16_t number) override { seen.push_back("marker " + std::to_string(number)); }
  void onNewFileRequired() override {}
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> seen;
};

// Runs one whole conversion into a single file and returns the independent reader's lines. A
// failed open or close comes back as a line of its own, so the caller's comparison fails and
// prints the reason. Zone, pseudo message settings and listener are set before open. The listener
// is optional and stays the caller's.
std::vector<std::string> writeAndRead(const std::vector<std::shared_ptr<MessageBase>>& messages,
                                      const std::string& zone = "", const MOSTPseudoMsgSettings& pseudo = {},
                                      Events* events = nullptr) {
  TempDir dir;
  Op2File writer;
  writer.setTimeZone(zone);
  writer.setMostPseudoMsgSettings(pseudo);
  if (events) writer.addListener(events);
  if (!writer.open(dir.file("out.op2"))) return {"not opened"};
  for (const auto& m : messages) writer.write(*m);
  if (!writer.close()) return {"not closed: " + writer.getLastError()};
  return writertest::readWithPython(dir, KRNX_OP2READ_SCRIPT, dir.file("out.op2"));
}

TEST(Op2File, GoldenFile) {
  TempDir dir;
  Op2File writer;
  ASSERT_TRUE(writer.open(dir.file("g.op2")));
  writer.write(*mosttest::most25Control(kMidnight + 1500 * kMs, 0x0102, 0x0304, 0x05, {1, 2, 3}, 0xABCD, 0x44));
  writer.write(*mosttest::most25Status(kMidnight + 2500 * kMs, true, true, 3, 5));
  // Same state as before, only later; the next one differs in its last value alone. Unchanged
  // values make no records of their own, as the status case of RecordsReadBack spells out.
  writer.write(*mosttest::most25Status(kMidnight + 2600 * kMs, true, true, 3, 5));
  writer.write(*mosttest::most25Status(kMidnight + 3000 * kMs, true, true, 3, 6));
  EXPECT_EQ(writer.getFirstTimeStamp(), kMidnight + 1500 * kMs);
  EXPECT_EQ(writer.getLastTimeStamp(), kMidnight + 3000 * kMs);
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_EQ(mosttest::fileBytes(dir.file("g.op2")),
            mosttest::readHexFile(std::string(KRNX_FORMATS_TEXT_DATA) + "/op2_short.hex"));
}

// Each expected line starts with the record kind, its number in the file and the milliseconds
// since local midnight.
TEST(Op2File, RecordsReadBack) {
  using Messages = std::vector<std::shared_ptr<MessageBase>>;
  MOSTPseudoMsgSettings pseudo;
  pseudo.active = true;
  pseudo.sourceAddr = 0x0110;
  pseudo.targetAddr = 0x0220;
  pseudo.fktBlockId = 0x1F3;  // only the low byte counts
  pseudo.fktId = 0x0A5;
  struct Case {
    const char* name;
    Messages messages;
    std::string zone;
    MOSTPseudoMsgSettings pseudo;
    std::vector<std::string> expected;
  };
  // Midnight is taken from the start of the file: the second message of the first case, a day and
  // 10 ms later, reads 86400000 + 10 = 86400010. The first status writes light, mpr and sbc; later
  // ones write just what changed, so the repeat adds nothing, losing the light adds code 82, and
  // the light back without lock adds code 83 with the new mpr. Control data shorter than 17 bytes
  // is padded with zeros.
  const std::vector<Case> cases = {
      {"time since midnight, not wrapped on the next day",
       {mosttest::most25Control(kMidnight + 1500 * kMs, 1, 2, 3, {}),
        mosttest::most25Control(kMidnight + kDay + 10 * kMs, 1, 2, 3, {})},
       "",
       {},
       {"ctrl 1 1500 source=0001 target=0002 rtype=03 data=0000000000000000000000000000000000 crc=0000 tx=00",
        "ctrl 2 86400010 source=0001 target=0002 rtype=03 data=0000000000000000000000000000000000 crc=0000 tx=00"}},
      // 00:30 in Central Europe is 23:30 UTC of the day before.
      {"midnight of the zone",
       {mosttest::most25Control(kMidnight - 1800 * 1000 * kMs, 1, 2, 3, {})},
       kCentralEurope,
       {},
       {"ctrl 1 1800000 source=0001 target=0002 rtype=03 data=0000000000000000000000000000000000 crc=0000 tx=00"}},
      {"status: first, same again, light off, unlocked",
       {mosttest::most25Status(kMidnight + 1 * kMs, true, true, 3, 5),
        mosttest::most25Status(kMidnight + 2 * kMs, true, true, 3, 5),
        mosttest::most25Status(kMidnight + 3 * kMs, false, false, 3, 5),
        mosttest::most25Status(kMidnight + 4 * kMs, true, false, 4, 5)},
       "",
       {},
       {"light 1 1 code=81", "mpr 2 1 code=81 value=03", "sbc 3 1 code=81 value=05", "light 4 3 code=82",
        "light 5 4 code=83", "mpr 6 4 code=83 value=04"}},
      {"full control data and the data records left out",
       {mosttest::most25Data(kMidnight, 1, 2, {9, 9}),
        mosttest::most25Control(kMidnight + 5 * kMs, 0xA1A2, 0xB1B2, 0xC1,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 0x1234, 0x77)},
       "",
       {},
       {"ctrl 1 5 source=a1a2 target=b1b2 rtype=c1 data=0102030405060708090a0b0c0d0e0f1011 crc=1234 tx=77"}},
      // Marker 0x0102 with function 0x0A5: data 2 and 3 are 0a 50, data 5 and 6 are 02 01.
      {"markers: before the first record left out, after it a pseudo frame",
       {std::make_shared<MarkerMessage>(1, kMidnight), mosttest::most25Control(kMidnight + 7 * kMs, 1, 2, 3, {}),
        std::make_shared<MarkerMessage>(0x0102, kMidnight + 9 * kMs)},
       "",
       pseudo,
       {"ctrl 1 7 source=0001 target=0002 rtype=03 data=0000000000000000000000000000000000 crc=0000 tx=00",
        "ctrl 2 9 source=0110 target=0220 rtype=00 data=f3000a50020201" + std::string(20, '0') + " crc=0000 tx=00"}},
      {"markers not written when the pseudo message is off",
       {mosttest::most25Control(kMidnight + 7 * kMs, 1, 2, 3, {}), std::make_shared<MarkerMessage>(4, kMidnight + 9 * kMs)},
       "",
       {},
       {"ctrl 1 7 source=0001 target=0002 rtype=03 data=0000000000000000000000000000000000 crc=0000 tx=00"}},
  };
  // writeAndRead makes a new writer and directory for each case, so numbering and status never
  // carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writeAndRead(c.messages, c.zone, c.pseudo), c.expected);
  }
}

// The first marker comes before any record and gets no frame, yet the listener hears of it. The
// status then makes records 1 to 3, which leaves number 4 and 2 ms for the second marker's frame.
TEST(Op2File, MarkersAreReportedBeforeTheFileStarts) {
  MOSTPseudoMsgSettings pseudo;
  pseudo.active = true;
  Events events;
  const auto lines = writeAndRead({std::make_shared<MarkerMessage>(5, kMidnight),
                                   mosttest::most25Status(kMidnight + kMs, true, true, 1, 1),
                                   std::make_shared<MarkerMessage>(6, kMidnight + 2 * kMs)},
                                  "", pseudo, &events);
  EXPECT_EQ(events.seen, (std::vector<std::string>{"marker 5", "marker 6"}));
  ASSERT_EQ(lines.size(), 4u);  // three status records and the second marker's frame
  EXPECT_EQ(lines[3].substr(0, 8), "ctrl 4 2");
}

TEST(Op2File, ControlDataLongerThanItsFieldIsRefusedNotCut) {
  TempDir dir;
  Op2File writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("long.op2")));
  // One byte more than the 17 the field holds. The message is reported as invalid and uses up no
  // record number, so the next one is record 1.
  writer.write(*mosttest::most25Control(kMidnight, 1, 2, 3, Bytes(18, 0xEE)));
  EXPECT_FALSE(writer.hasData());
  writer.write(*mosttest::most25Control(kMidnight + kMs, 1, 2, 3, {0x11}));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(events.seen, std::vector<std::string>{"invalid OP2"});
  EXPECT_EQ(writertest::readWithPython(dir, KRNX_OP2READ_SCRIPT, dir.file("long.op2")),
            std::vector<std::string>{
                "ctrl 1 1 source=0001 target=0002 rtype=03 data=1100000000000000000000000000000000 crc=0000 tx=00"});
}

// One writer is opened twice, as in a split conversion. The second open starts numbering, midnight
// and known status again: a day and 30 ms gives 30 in the second file, not 86400030, and the same
// status as in the first file writes its three records once more.
TEST(Op2File, SplitFileNumbersAndTimesAfresh) {
  TempDir dir;
  Op2File writer;
  ASSERT_TRUE(writer.open(dir.file("1.op2")));
  writer.write(*mosttest::most25Control(kMidnight + 10 * kMs, 1, 2, 3, {}));
  writer.write(*mosttest::most25Status(kMidnight + 20 * kMs, true, true, 1, 1));
  ASSERT_TRUE(writer.close());
  ASSERT_TRUE(writer.open(dir.file("2.op2")));
  writer.write(*mosttest::most25Control(kMidnight + kDay + 30 * kMs, 1, 2, 3, {}));
  EXPECT_EQ(writer.getFirstTimeStamp(), kMidnight + kDay + 30 * kMs);
  writer.write(*mosttest::most25Status(kMidnight + kDay + 40 * kMs, true, true, 1, 1));  // status again from unknown
  ASSERT_TRUE(writer.close());
  const auto second = writertest::readWithPython(dir, KRNX_OP2READ_SCRIPT, dir.file("2.op2"));
  EXPECT_EQ(second, (std::vector<std::string>{
                        "ctrl 1 30 source=0001 target=0002 rtype=03 data=0000000000000000000000000000000000 crc=0000 tx=00",
                        "light 2 40 code=81", "mpr 3 40 code=81 value=01", "sbc 4 40 code=81 value=01"}));
}

// Records reach the file a few dozen at a time; the size by which the conversion splits and
// keeps files counts each one as it is made.
TEST(Op2File, SizeCountsEveryRecordAsItIsMade) {
  TempDir dir;
  Op2File writer;
  ASSERT_TRUE(writer.open(dir.file("n.op2")));
  EXPECT_EQ(writer.getFileSize(), 0u);
  // 150 records span several of the blocks that go to the file, so the count is checked within a
  // block and across its writing.
  for (uint64_t i = 1; i <= 150; ++i) {
    writer.write(*mosttest::most25Control(kMidnight + i * kMs, 1, 2, 3, {}));
    ASSERT_EQ(writer.getFileSize(), i * Op2File::kRecordSize) << "record " << i;
  }
  ASSERT_TRUE(writer.close());
  // Closing resets the count, ready for another open.
  EXPECT_EQ(writer.getFileSize(), 0u);
  const auto records = writertest::readWithPython(dir, KRNX_OP2READ_SCRIPT, dir.file("n.op2"));
  ASSERT_EQ(records.size(), 150u);
  // The blank at the end of the prefix keeps a time such as 10 or 150 from passing as 1.
  EXPECT_EQ(records.front().substr(0, 9), "ctrl 1 1 ");
  EXPECT_EQ(records.back().substr(0, 13), "ctrl 150 150 ");
}

}  // namespace

}  // namespace Op2FileTest

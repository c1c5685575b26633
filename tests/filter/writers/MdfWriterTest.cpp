/*
 * Writes MDF4 files through the sorted, unsorted and raw writers and compares them, down to single
 * record bytes, with what the mdf4read.py reader prints. A test adds signals or passes messages,
 * calls write() and close() on a Rig, and asks linesOf() for the lines of one block kind; le64()
 * reads fields from the raw file where the layout itself matters. Record times are microseconds
 * counted from the whole second in which the file starts. The sorted writer records its signals at
 * grid steps, the unsorted one records the group named by the id of a write, and the raw one
 * records bus frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "filter/signals/AnalogSignal.h"
#include "filter/signals/CANSignal.h"
#include "filter/signals/DigitalSignal.h"
#include "filter/signals/FlexRaySignal.h"
#include "filter/writers/FileWriterRAW.h"
#include "filter/writers/FileWriterSortedMDF.h"
#include "filter/writers/FileWriterUnsortedMDF.h"
#include "filter/writers/WriterTestSupport.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

namespace MdfWriterTest {

namespace {

namespace fs = std::filesystem;
using namespace writertest;
using testsupport::TempDir;

// The reader's lines of the n-th closed file that start with prefix (after indentation).
std::vector<std::string> linesOf(const TempDir& dir, const RecordingListener& listener, size_t n, const char* prefix) {
  int status = 0;
  // at() throws if fewer than n + 1 files were closed, so the test fails there instead of reading
  // past the end of the list.
  const std::vector<std::string> all = readerLines(dir, "mdf4read.py", listener.closed.at(n).path, &status);
  EXPECT_EQ(status, 0) << (all.empty() ? "" : all.back());
  std::vector<std::string> lines;
  for (const std::string& line : all) {
    // Blank lines give npos and are skipped. Callers end their prefix with a space, so that "cg "
    // matches the block name as a whole word.
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, std::strlen(prefix), prefix) == 0)
      lines.push_back(line.substr(start));
  }
  return lines;
}

// Reads eight bytes as a little-endian number, starting with the highest byte. The cast to uint8_t
// keeps bytes from 0x80 up from being sign-extended into the bits above. The caller must make sure
// that at + 7 lies within the string.
uint64_t le64(const std::string& bytes, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

TEST(SortedMdf, RecordsEveryGridPointDueWithTheValuesOfTheWrite) {
  TempDir dir;
  Rig<FileWriterSortedMDF> rig(dir);
  Signals s({{"A", "V", 12, SVT_UNSIGNED, 0.5, 1}, {"B", "", 16, SVT_SIGNED}, {"C", "", 1, SVT_UNSIGNED}});
  for (const char* n : {"A", "B", "C"}) rig.writer.addSignal(s[n]);
  rig.writer.setSamplingInterval(1000000);
  const uint64_t t0 = kNight + 250000;
  s.setRaw("A", 0xABC);
  s.setRaw("C", 1);
  ASSERT_TRUE(rig.writer.write(0, t0, nullptr));
  // Records nothing: the next step is due at t0 + 1,000,000.
  ASSERT_TRUE(rig.writer.write(0, t0 + 500000, nullptr));
  s.setRaw("A", 0x123);
  s.setRaw("B", static_cast<uint64_t>(-2));
  // Three steps are due by now, at 1, 2 and 3 s after t0, and all three get the values held at
  // this write. Their times are 1,250,000, 2,250,000 and 3,250,000 µs; the first is 0x1312D0,
  // stored low byte first as d01213.
  ASSERT_TRUE(rig.writer.write(0, t0 + 3200000, nullptr));
  ASSERT_TRUE(rig.writer.close());
  // Times from the start second, so the file opened at .25 s records at 250000 µs.
  EXPECT_EQ(linesOf(dir, rig.listener, 0, "record "),
            (std::vector<std::string>{"record id=21930 90d0030000000000bc0affff01",
                                      "record id=21930 d012130000000000" "2301feff01",
                                      "record id=21930 1055220000000000" "2301feff01",
                                      "record id=21930 5097310000000000" "2301feff01"}));
  EXPECT_EQ(linesOf(dir, rig.listener, 0, "cg ")[0].substr(0, 63),
            "cg record_id=21930 | cycles=4 | flags=0 | separator=0 | data_by");
  // Eight bytes of time, two for the 12 bits of A, two for B and one for C make 13. In the first
  // record B has no value yet and shows as ffff, all bits set; -2 in the later ones is feff.
  EXPECT_NE(linesOf(dir, rig.listener, 0, "cg ")[0].find("data_bytes=13"), std::string::npos);
  const std::vector<std::string> channels = linesOf(dir, rig.listener, 0, "cn ");
  ASSERT_EQ(channels.size(), 4u);
  EXPECT_NE(channels[1].find("name='A' | type=0 | sync=0 | data_type=0 | bit_offset=0 | byte_offset=8 | bit_count=12"),
            std::string::npos);
  EXPECT_NE(channels[2].find("name='B' | type=0 | sync=0 | data_type=2 | bit_offset=0 | byte_offset=10 | bit_count=16"),
            std::string::npos);
  EXPECT_NE(channels[3].find("byte_offset=12 | bit_count=1"), std::string::npos);
  // The offset comes first and the factor second, the reverse of their order in the signal's
  // definition.
  EXPECT_NE(linesOf(dir, rig.listener, 0, "cc ")[1].find("values=[1.0, 0.5]"), std::string::npos);
  // The header starts at the start second: start plus record time is the record's true time.
  EXPECT_EQ(linesOf(dir, rig.listener, 0, "hd ")[0].substr(0, 32), "hd start_ns=1706745599000000000 ");
}

TEST(SortedMdf, AFileOpenedAfterASplitStartsItsOwnGrid) {
  TempDir dir;
  Rig<FileWriterSortedMDF> rig(dir);
  Signals s({{"A", "", 8, SVT_UNSIGNED}});
  rig.writer.addSignal(s["A"]);
  rig.writer.setSamplingInterval(1000000);
  rig.writer.setFileSizeLimit(1);
  ASSERT_TRUE(rig.writer.write(0, kNight, nullptr));
  ASSERT_TRUE(rig.writer.write(0, kNight + 1700000, nullptr));  // closes the first file, opens the next
  ASSERT_TRUE(rig.writer.close());
  ASSERT_EQ(rig.listener.closed.size(), 2u);
  // The new file opens at 1.7 s and records its first step there. Counted from its own start
  // second that is 700,000 µs = 0xAAE60, stored as 60ae0a. On the first file's grid the step would
  // have been at 1 s. A was not set, hence ff.
  EXPECT_EQ(linesOf(dir, rig.listener, 1, "record "), std::vector<std::string>{"record id=21930 60ae0a0000000000ff"});
}

TEST(SortedMdf, TextBlocksArePaddedTo57To64ZeroBytes) {
  for (const auto& [text, fhAt] : std::vector<std::pair<std::string, uint64_t>>{{"", 256}, {"1234567", 256}}) {
    TempDir dir;
    Rig<FileWriterSortedMDF> rig(dir);
    FileHeaderInfo info;
    rig.writer.setHeaderInfo(info);
    // "Ostrelin AG" and the labels: the text length of an empty info, padded up to the test's.
    ASSERT_TRUE(rig.writer.write(0, kNight, nullptr));
    ASSERT_TRUE(rig.writer.close());
    const std::string bytes = testsupport::readFile(rig.listener.closed.at(0).path);
    // The text block starts at 168, after the 64-byte identification and the 104-byte header
    // block, and a block keeps its length at offset 8.
    const uint64_t txLength = le64(bytes, 168 + 8);
    // This header link points to the block that follows the text. The padding of 64 - length % 8
    // bytes puts that block on a multiple of eight: a length of 25 leaves the remainder 1 and gets
    // 63 bytes, while a length divisible by eight still gets 64.
    EXPECT_EQ(le64(bytes, 64 + 24 + 8), 168 + txLength + 64 - txLength % 8) << text;
    (void)fhAt;
  }
  // Without header info: an empty text of 25 bytes and 63 zero bytes.
  TempDir dir;
  Rig<FileWriterSortedMDF> rig(dir);
  ASSERT_TRUE(rig.writer.write(0, kNight, nullptr));
  ASSERT_TRUE(rig.writer.close());
  const std::string bytes = testsupport::readFile(rig.listener.closed.at(0).path);
  // 24 bytes of block header and the terminating zero of an empty text. The next block then starts
  // at 168 + 25 + 63 = 256.
  EXPECT_EQ(le64(bytes, 168 + 8), 25u);
  EXPECT_EQ(le64(bytes, 64 + 24 + 8), 256u);
}

TEST(UnsortedMdf, GroupsSignalsByIdAndRecordsTheGroupOfEachWrite) {
  TempDir dir;
  Rig<FileWriterUnsortedMDF> rig(dir);
  Signals s({});
  s.add({"B", "", 8, SVT_UNSIGNED}, 7);
  s.add({"A", "", 16, SVT_UNSIGNED}, 7);
  s.add({"C", "", 8, SVT_UNSIGNED}, 3);
  for (const char* n : {"B", "A", "C"}) rig.writer.addSignal(s[n]);
  s.setRaw("A", 0x1234);
  s.setRaw("B", 0x56);
  // Id 99 belongs to no signal: the write succeeds and records nothing. The last write lies
  // earlier than the one before it and is still recorded with its own time.
  for (const uint64_t id : {3ull, 7ull, 99ull, 3ull}) ASSERT_TRUE(rig.writer.write(id, kNight + id, nullptr));
  ASSERT_TRUE(rig.writer.close());
  // Groups are numbered in the order of their ids, so id 3 becomes record 1 and id 7 record 2.
  // Within a group the signals are in name order: A's 0x1234 as 3412, then B's 56, although B was
  // added first. C has no value and shows as ff.
  EXPECT_EQ(linesOf(dir, rig.listener, 0, "record "),
            (std::vector<std::string>{"record id=1 0300000000000000ff", "record id=2 0700000000000000341256",
                                      "record id=1 0300000000000000ff"}));
  const std::vector<std::string> groups = linesOf(dir, rig.listener, 0, "cg ");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].substr(0, 27), "cg record_id=1 | cycles=2 |");
  EXPECT_EQ(groups[1].substr(0, 27), "cg record_id=2 | cycles=1 |");
  // A second file counts its own records.
  ASSERT_TRUE(rig.writer.write(7, kNight + 5000000, nullptr));
  ASSERT_TRUE(rig.writer.close());
  const std::vector<std::string> second = linesOf(dir, rig.listener, 1, "cg ");
  // The group of id 3 stays in the second file although it got no record; its count starts again
  // at 0.
  EXPECT_EQ(second[0].substr(0, 27), "cg record_id=1 | cycles=0 |");
  EXPECT_EQ(second[1].substr(0, 27), "cg record_id=2 | cycles=1 |");
}

TEST(UnsortedMdf, AWriterWithoutSignalsWritesAFileWithoutGroups) {
  TempDir dir;
  Rig<FileWriterUnsortedMDF> rig(dir);
  // With no signal there is no group for id 1, but the write still opens a file and succeeds.
  ASSERT_TRUE(rig.writer.write(1, kNight, nullptr));
  ASSERT_TRUE(rig.writer.close());
  EXPECT_TRUE(linesOf(dir, rig.listener, 0, "cg ").empty());
}

TEST(MdfSources, ChannelsNameTheirSourceByClass) {
  TempDir dir;
  Rig<FileWriterUnsortedMDF> rig(dir);
  // Declared ahead of the signals that receive its address, so that it is destroyed after them.
  signalRegistry_t registry;
  canSignalDef_t can;
  can.instance = can.signal = "EngineSpeed";
  can.bits = 16;
  can.msgId = 291;
  can.message = "Engine";
  can.sender = "ECU1";
  CANSignal canSignal(can, false, &registry);
  flexRaySignalDef_t fr;
  fr.instance = fr.signal = "Wheel";
  fr.channel = 1;
  fr.bits = 8;
  flexRayPosition_t position;
  position.slot = 17;
  position.baseCycle = 1;
  position.repetition = 4;
  position.markCycles();
  fr.positions.push_back(position);
  FlexRaySignal frSignal(fr, false, &registry);
  inputSignalDef_t input;
  input.instance = input.signal = "AI.2";
  input.channel = 2;
  AnalogSignal analog(input, false, &registry);
  // The same definition is reused for the digital input. The analog source is still expected as
  // channel=3, so changing the definition here must not reach the signal built from it. Channels
  // count from 0 in definitions and from 1 in source names.
  input.instance = input.signal = "DI.0";
  input.channel = 0;
  DigitalSignal digital(input, false, &registry);
  Signals plain({{"Logger.Status", "", 8, SVT_UNSIGNED}});
  for (BaseSignal* signal : std::vector<BaseSignal*>{&canSignal, &frSignal, &analog, &digital, plain["Logger.Status"]})
    rig.writer.addSignal(signal);
  ASSERT_TRUE(rig.writer.write(0, kNight, nullptr));
  ASSERT_TRUE(rig.writer.close());
  // The groups come in id order; the sources are compared whatever that order is.
  std::vector<std::string> sources;
  // Cuts the line before the path, so that type, bus, flags and name are compared.
  for (const std::string& line : linesOf(dir, rig.listener, 0, "si ")) sources.push_back(line.substr(0, line.find(" | path")));
  std::sort(sources.begin(), sources.end());
  std::vector<std::string> expected = {
      "si type=3 | bus=0 | flags=0 | name='analog channel=3'",
      "si type=3 | bus=0 | flags=0 | name='digital channel=1'",
      "si type=2 | bus=2 | flags=0 | name='msgId=291;channel=1;message=Engine;sender=ECU1'",
      "si type=0 | bus=0 | flags=0 | name=''",
      "si type=2 | bus=5 | flags=0 | name='channel=2;baseCycle=1;repetition=4;slot=17;segment=dynamic'"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sources, expected);
}

TEST(RawMdf, RecordsEachBusFrameAfterTheBusLoggingLayout) {
  TempDir dir;
  Rig<FileWriterRAW> rig(dir);
  std::vector<uint8_t> fd(12);
  for (size_t i = 0; i < fd.size(); ++i) fd[i] = static_cast<uint8_t>(0xA0 + i);
  const std::vector<uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
  // Twelve bytes is a CAN FD length with the code 9, so DLC and DataLength differ in the expected
  // record.
  const CANExtTraceMessage canFd(kNight + 1, 2, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 12, 0x123, fd.data());
  // An extended frame is recorded with the top bit of its ID set: 0x80000000 + 0x1ABCDEF =
  // 2175520239.
  const CANExtTraceMessage extended(kNight + 2, 0, CAN_FRAME_RX, 0, CAN_FORMAT_EXTENDED, 8, 0x1ABCDEF, eight.data());
  const uint8_t linBytes[] = {0x11, 0x22};
  // A LIN identifier has six bits, so the added 0x40 must not show up: the record has 0x3C = 60.
  const LINTraceMessage lin(kNight + 3, 1, 0, 52, 1234, 700, 50, 2000, 0x3C | 0x40, linBytes, 2);
  // Each 16-bit word is recorded high byte first, which gives 11223344. The payload length counts
  // words, the data length bytes, hence 2 and 4.
  const uint16_t words[] = {0x1122, 0x3344};
  const FlexRayExtTraceMessage fr(kNight + 4, qdpFlexRayHeader_t(qdpFlexRayHeader_t::FR_STATIC, 3, 0),
                                  FlexRayFrame(4, 17, 2, 0, 63, words, nullptr));
  AnalogTraceMessage analog(kNight + 5);
  // The value is scaled by a power of ten: 1234 with -3 is recorded as 1.234, and the port below
  // with 0 as 1234.0.
  analog.addPort({3, 0, AnalogTraceMessage::PORT_DIR_IN, 1234, -3, AnalogTraceMessage::UNIT_VOLT});
  AnalogTraceMessage whole(kNight + 6);
  whole.addPort({4, 0, AnalogTraceMessage::PORT_DIR_IN, 1234, 0, AnalogTraceMessage::UNIT_VOLT});
  GpioTraceMessage gpio(kNight + 7);
  // Port and value are both cut to their low eight bits: 0x105 gives channel 5, and 0x1F5 gives
  // 0xF5 = 245.
  gpio.addPort({0x105, AnalogTraceMessage::PORT_DIR_IN, 0xFFFF, 0x1F5});
  const GPSTraceMessage gps(kNight + 8, std::string("$GPRMC,,V*00\r\n"));
  for (const MessageBase* m : std::vector<const MessageBase*>{&canFd, &extended, &lin, &fr, &analog, &whole, &gpio, &gps})
    ASSERT_TRUE(rig.writer.write(0, m->getTimeStamp(), m));
  ASSERT_TRUE(rig.writer.close());
  EXPECT_EQ(linesOf(dir, rig.listener, 0, "busrec "),
            (std::vector<std::string>{
                "busrec group=CAN_DataFrame acq=CAN_DataFrame time=1 | BusChannel=2 | ID=291 | IDE=0 | DLC=9 | "
                "DataLength=12 | DataBytes=a0a1a2a3a4a5a6a7a8a9aaab",
                "busrec group=CAN_DataFrame acq=CAN_DataFrame time=2 | BusChannel=0 | ID=2175520239 | IDE=1 | DLC=8 | "
                "DataLength=8 | DataBytes=0102030405060708",
                "busrec group=LIN_DataFrame acq=LIN_DataFrame time=3 | BusChannel=1 | ID=60 | "
                "ReceivedDataByteCount=2 | DataLength=2 | DataBytes=1122",
                "busrec group=Flexray_DataFrame acq=Flexray_DataFrame time=4 | BusChannel=3 | ID=17 | Cycle=63 | "
                "FlxChannel=1 | PayloadLength=2 | DataLength=4 | DataBytes=11223344",
                "busrec group=ANALOG_DataFrame acq=ANALOG_DataFrame time=5 | BusChannel=3 | Data=1.234",
                "busrec group=ANALOG_DataFrame acq=ANALOG_DataFrame time=6 | BusChannel=4 | Data=1234.0",
                "busrec group=DIGITAL_DataFrame acq=DIGITAL_DataFrame time=7 | BusChannel=5 | Data=245"}));
  const std::vector<std::string> groups = linesOf(dir, rig.listener, 0, "cg ");
  ASSERT_EQ(groups.size(), 5u);
  // The space at the end of each text closes the number, so that cycles=1 cannot match cycles=10.
  // The groups are in file order, which is not the order of their record ids.
  const char* counted[] = {"cg record_id=1 | cycles=2 ", "cg record_id=5 | cycles=1 ", "cg record_id=4 | cycles=1 ",
                           "cg record_id=10 | cycles=2 ", "cg record_id=12 | cycles=1 "};
  for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].rfind(counted[i], 0), 0u) << groups[i];
  // The GPS message records nothing but its time is the file's end.
  EXPECT_NE(rig.listener.closed[0].path.find("_20240131_235959.log"), std::string::npos);
  // A second file counts from 0.
  ASSERT_TRUE(rig.writer.write(0, kNight + 2000000, &lin));
  ASSERT_TRUE(rig.writer.close());
  // The second file got a single LIN frame, so the CAN group is present with no records; its two
  // from the first file must not carry over.
  EXPECT_EQ(linesOf(dir, rig.listener, 1, "cg ")[0].rfind("cg record_id=1 | cycles=0 ", 0), 0u);
}

}  // namespace

}  // namespace MdfWriterTest

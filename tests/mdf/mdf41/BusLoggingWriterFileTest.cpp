// The MDF 4.1 bus-logging file writer: records of every bus type and the markers fed through
// the writer come back from our independent readers (tests/support/mdf4read.py with its
// bus-logging plug-ins for the records, mdf4data.py for the events) with their channel,
// identifier, flags, lengths, payload and time; the header carries the start, time zone and
// daylight saving; refused records reach the listeners; a reopened writer starts clean.
#include "BusLoggingCanFile.h"

#include "support/LogCapture.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/WriterEvents.h"

#include "mdf/mdf41/MDFBusLoggingFile_4_10.h"
#include "messages/buslevel/TemperatureMessage.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/ChannelKey.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/system/MarkerMessage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mdf41writertest {

using buslogtest::analogSample;
using buslogtest::counting;
using buslogtest::digitalSample;
using buslogtest::hexOf;
using buslogtest::linesOf;
using buslogtest::sentinelFrame;
using Bytes = std::vector<uint8_t>;

// 2023-11-14 22:13:20 UTC.
constexpr uint64_t T0 = 1700000000000000ull;
// The two bus numbers serve to build the channel keys under which names are registered; the
// channel in the key counts from 0.
constexpr int32_t kBusCan = 1;
constexpr int32_t kBusLin = 5;

// An empty payload is passed as a null pointer with length 0, as error frames need. The length is
// narrowed to one byte, which holds the 64 bytes of the longest CAN FD frame.
CANExtTraceMessage can(uint64_t t, uint8_t channel, int32_t kind, uint8_t state, int32_t format, uint32_t id,
                       const Bytes& data) {
  return CANExtTraceMessage(t, channel, kind, state, format, static_cast<uint8_t>(data.size()), id,
                            data.empty() ? nullptr : data.data());
}

// The bytes are the response as it stood on the bus, the checksum last: {0x01, 0x02, 0x00} is two
// data bytes and checksum 0. An empty list is a header nobody answered. The timing arguments are
// the same for each frame, and the expected break lengths rest on them.
LINTraceMessage lin(uint64_t t, uint8_t channel, uint8_t idByte, const Bytes& bytes) {
  return LINTraceMessage(t, channel, 0, 52, 4000, 13, 1, 2000, idByte, bytes.data(), bytes.size());
}

// The payload is given in 16-bit words, and the length handed on is the word count: one word reads
// back as PayloadLength=1 and DataLength=2. The 0x2A returns as HeaderCRC=42.
FlexRayExtTraceMessage flexRay(uint64_t t, uint8_t kind, uint8_t channelByte, uint8_t indicators, uint16_t frameId,
                               uint8_t cycle, const std::vector<uint16_t>& words) {
  const FlexRayFrame frame(indicators, frameId, static_cast<uint8_t>(words.size()), 0x2A, cycle,
                           words.empty() ? nullptr : words.data(), nullptr);
  return FlexRayExtTraceMessage(t, qdpFlexRayHeader_t(kind, channelByte, 0), frame);
}

// What the readers make of a file.
struct ReadBack {
  std::vector<std::string> lines;   // mdf4read.py
  std::vector<std::string> events;  // mdf4data.py "ev" lines
};

// Runs both readers over the same file. A reader that fails does not stop the test here but leaves
// a "status" line, which the callers look for or which spoils their comparison of the events.
ReadBack readBack(const testsupport::TempDir& dir, const std::string& path) {
  ReadBack back;
  std::string output;
  const int status =
      testsupport::runPython(dir, std::string("'") + KRNX_MDF4READ_SCRIPT + "' '" + path + "'", &output);
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) back.lines.push_back(line);
  if (status != 0) back.lines.push_back("status " + std::to_string(status));
  // Cleared so that no text of the first reader can be taken for output of the second.
  output.clear();
  const int dataStatus =
      testsupport::runPython(dir, std::string("'") + KRNX_MDF4DATA_SCRIPT + "' '" + path + "'", &output);
  std::istringstream events(output);
  for (std::string line; std::getline(events, line);) {
    if (line.rfind("ev ", 0) == 0) back.events.push_back(line);
  }
  if (dataStatus != 0) back.events.push_back("status " + std::to_string(dataStatus));
  return back;
}

// "group=... acq=..." of every bus group, in file order.
std::vector<std::string> groupOrder(const std::vector<std::string>& lines) {
  std::vector<std::string> order;
  for (const std::string& line : linesOf(lines, "busgroup ")) {
    const std::size_t source = line.find(" source=");
    // 9 is the length of "busgroup ", so the cut runs from the group name up to " source=".
    // Without a source, npos - 9 is still a huge count and substr stops at the end of the line.
    order.push_back(line.substr(9, source - 9));
  }
  return order;
}

// The index is the event's place in the file, the number is the marker's own, and ns is its
// distance from the start of the file, not an absolute time.
std::string eventLine(int index, uint16_t number, uint64_t ns) {
  return "ev " + std::to_string(index) + " type=6 sync=1 range=0 cause=2 name=Marker #" + std::to_string(number) +
         " base=" + std::to_string(ns) + " factor=1e-09 scopes= attachments=";
}

// Writes a few messages of each kind, partly out of order, closes the file and compares both
// readers' output in the file's order, which goes by channel and group rather than by time.
TEST(MDF41BusLoggingFile, EveryBusTypeAndTheMarkersComeBackFromTheReaders) {
  testsupport::TempDir dir;
  const std::string path = dir.file("bus.mf4");
  testsupport::WriterEvents events;
  MDFBusLoggingFile_4_10 writer;
  writer.addListener(&events);
  // The characters &, < and > have a meaning in XML, so this name also checks that they come back
  // unchanged.
  writer.addChannelName(static_cast<uint64_t>(makeChannelKey(kBusCan, 1, 0)), "Body & <Chassis>");
  writer.addChannelName(static_cast<uint64_t>(makeChannelKey(kBusCan, 1, 0)), "ignored: the first name stays");
  writer.addChannelName(static_cast<uint64_t>(makeChannelKey(kBusLin, 0, 0)), "Seats");
  // Small data blocks, so that the records of the busy groups go out as data lists of blocks.
  writer.setDataBlockLimit(64);
  // Five hours west of UTC without daylight saving, read back as tz_min=-300 and dst_min=0.
  writer.setTimeZone("EST5");
  ASSERT_TRUE(writer.open(path));

  const Bytes frame60 = sentinelFrame(60);
  const Bytes frame20 = sentinelFrame(20);
  // The first message sets the start of the file, so the expected times below are distances from
  // T0 in nanoseconds: T0 + 1000 us reads back as 1000000.
  writer.write(can(T0, 1, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x123, {1, 2, 3}));
  writer.write(MarkerMessage(1, T0 + 500));
  writer.write(can(T0 + 1000, 1, CAN_FRAME_ERROR, 0, CAN_FORMAT_STANDARD, 0, {}));
  // Twelve bytes have length code 9, which shows that DLC and DataLength are kept apart;
  // 0x18DAF110 is the 417001744 expected below.
  writer.write(can(T0 + 2000, 1, CAN_FRAME_TX, CAN_STATE_BRS, CAN_FORMAT_FD_EXT, 0x18DAF110, counting(12, 0x10)));
  // A frame with its classic checksum, a checksum error and a header without response.
  Bytes linFrame = counting(8, 0x11);
  // The bytes 0x11 to 0x18 add up to 0xA4 without a carry, and the inverted sum is 0x5B, expected
  // as Checksum=91. In the next frame 0x01 + 0x02 would need 0xFC, so its 0x00 is a checksum
  // error.
  linFrame.push_back(0x5B);
  writer.write(lin(T0 + 3000, 0, 0x3C, linFrame));
  writer.write(lin(T0 + 3500, 0, 0x3C, {0x01, 0x02, 0x00}));
  writer.write(lin(T0 + 3600, 0, 0x3C, {}));
  // Written after messages with later times; it must keep its own time of 2500000 ns and follow
  // the frame at time 0 in the classic group.
  writer.write(can(T0 + 2500, 1, CAN_FRAME_TXRQ, 0, CAN_FORMAT_STANDARD, 0x124, {9}));
  // Channel byte 3 reads back as BusChannel=2 on FlexRay channel B, while the acquisition name
  // keeps the 3. The word 0xBEEF comes out high byte first, as beef.
  writer.write(flexRay(T0 + 4000, qdpFlexRayHeader_t::FR_STATIC, 3, FlexRayFrame::kNullFrame, 0x2A5, 63, {0xBEEF}));
  // The 60 bytes are a 14-byte Ethernet header and 46 bytes of data; the header comes back as the
  // two addresses and the EtherType, not as payload.
  writer.write(EthernetTraceMessage_RX(T0 + 5000, 0, ETHPROTO_SPYMODE, frame60.data(), frame60.data() + 60));
  writer.write(MIITraceMessage(T0 + 6000, 0, 1, MIITraceMessage::MII_Standard, 0, 0, 0, frame20.data(),
                               frame20.data() + 20));
  writer.write(analogSample(T0 + 7000, 3, 1234));
  // 259 is 256 + 3: the acquisition name shows the low byte, ANALOG_IN3, like the port above, but
  // the sample must get a group of its own with BusChannel=260. The negative value checks the
  // sign.
  writer.write(analogSample(T0 + 7500, 259, -7));
  writer.write(digitalSample(T0 + 8000, 1, 0x00FF, 0x0012));
  // A busy CAN channel: 40 frames of counting data, well beyond one data block.
  std::vector<std::string> busy;
  for (uint32_t i = 0; i < 40; ++i) {
    const uint64_t t = T0 + 10000 + i * 1000;
    // Identifier and payload both change with i, so a lost, doubled or swapped record at the edge
    // of a data block shows up in the comparison.
    writer.write(can(t, 1, CAN_FRAME_RX, 0, CAN_FORMAT_EXTENDED, 0x1ABCDE00 + i, counting(8, static_cast<uint8_t>(i))));
    busy.push_back("busrec group=CAN_DataFrame acq=CAN1 time=" + std::to_string((t - T0) * 1000) +
                   " | BusChannel=2 | ID=" + std::to_string(0x1ABCDE00 + i) + " | DLC=8 | DataLength=8 | DataBytes=" +
                   hexOf(counting(8, static_cast<uint8_t>(i)), 0) + " | IDE=1 | Dir=0(Rx)");
  }
  writer.write(MarkerMessage(2, T0 + 60000));
  // The last CAN frame lies at T0 + 49000, so this value can come from the marker alone: markers
  // count for the last time stamp too.
  EXPECT_EQ(writer.getLastTimeStamp(), T0 + 60000);
  ASSERT_TRUE(writer.close());
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"marker 1", "marker 2"}));

  const ReadBack back = readBack(dir, path);
  // Checked before the contents, with all lines printed, because a reader that stopped early would
  // otherwise show up as many puzzling differences.
  ASSERT_EQ(linesOf(back.lines, "status"), std::vector<std::string>{}) << ::testing::PrintToString(back.lines);
  ASSERT_EQ(linesOf(back.lines, "error"), std::vector<std::string>{}) << ::testing::PrintToString(back.lines);
  EXPECT_EQ(linesOf(back.lines, "id "),
            std::vector<std::string>{"id file='MDF     ' | format='4.10    ' | program='QD_LXP \\x00' | version=410 | "
                                     "finalized=1"});
  EXPECT_EQ(linesOf(back.lines, "hd "),
            std::vector<std::string>{"hd start_ns=1700000000000000000 | tz_min=-300 | dst_min=0 | time_flags=2 | "
                                     "time_class=10 | flags=0 | comment='Harvold Ostrelin GmbH, Tavrelo\\r\\n'"});
  ASSERT_EQ(linesOf(back.lines, "fh ").size(), 1u);
  // The file history entry carries the time and zone of the recording's start, the same as the
  // header, and not the moment of writing.
  EXPECT_EQ(linesOf(back.lines, "fh ")[0].rfind("fh time_ns=1700000000000000000 | tz_min=-300 | dst_min=0 | time_flags=2", 0),
            0u);

  // Managers in channel-key order (CAN 1, FlexRay, LIN, Ethernet, analog 3, digital 1, MII,
  // analog 259); inside the CAN channel the error frames, the FD frames, the classic frames.
  EXPECT_EQ(groupOrder(back.lines),
            (std::vector<std::string>{"group=CAN_ErrorFrame acq=CAN1", "group=CAN_DataFrame acq=CANFD1",
                                      "group=CAN_DataFrame acq=CAN1", "group=FLX_Frame acq=FLEXRAY3",
                                      "group=LIN_TransmissionError acq=LIN0", "group=LIN_ChecksumError acq=LIN0",
                                      "group=LIN_Frame acq=LIN0", "group=ETH_Frame acq=ETH0",
                                      "group=Analog_DataFrame acq=ANALOG_IN3", "group=Digital_DataFrame acq=DIGITAL_IN1",
                                      "group=ETH_Frame acq=ETH1", "group=Analog_DataFrame acq=ANALOG_IN3"}))
      << ::testing::PrintToString(back.lines);
  const std::vector<std::string> groups = linesOf(back.lines, "busgroup ");
  ASSERT_EQ(groups.size(), 12u);
  // Finding this name also proves that the second name given for the same key was ignored.
  EXPECT_NE(groups[0].find("network=Body & <Chassis> channel=2"), std::string::npos) << groups[0];
  EXPECT_NE(groups[4].find("network=Seats channel=1"), std::string::npos) << groups[4];
  // No name was registered for the FlexRay channel, and its network reads n/a.
  EXPECT_NE(groups[3].find("network=n/a"), std::string::npos) << groups[3];

  // Sorted by group and then by order of writing, so the error frame at 1000000 ns stands before
  // the first frame of the file at time 0.
  std::vector<std::string> records = {
      "busrec group=CAN_ErrorFrame acq=CAN1 time=1000000 | BusChannel=2",
      "busrec group=CAN_DataFrame acq=CANFD1 time=2000000 | BusChannel=2 | ID=417001744 | DLC=9 | DataLength=12 | "
      "IDE=1 | Dir=1(Tx) | EDL=1 | BRS=1 | ESI=0 | DataBytes=101112131415161718191a1b",
      "busrec group=CAN_DataFrame acq=CAN1 time=0 | BusChannel=2 | ID=291 | DLC=3 | DataLength=3 | DataBytes=010203 | "
      "IDE=0 | Dir=0(Rx)",
      "busrec group=CAN_DataFrame acq=CAN1 time=2500000 | BusChannel=2 | ID=292 | DLC=1 | DataLength=1 | DataBytes=09 | "
      "IDE=0 | Dir=2(TxRq)"};
  records.insert(records.end(), busy.begin(), busy.end());
  records.push_back("busrec group=FLX_Frame acq=FLEXRAY3 time=4000000 | BusChannel=2 | ID=677 | HeaderCRC=42 | "
                    "Cycle=63 | FlxChannel=1(B) | NullFrameFlag=1 | StartUpFrameFlag=0 | SyncFrameFlag=0 | "
                    "PayloadPreambleFlag=0 | PayloadLength=1 | DataLength=2 | DataBytes=beef");
  // A header without response has an identifier and no further members, unlike the checksum error,
  // which keeps the data bytes that arrived.
  records.push_back("busrec group=LIN_TransmissionError acq=LIN0 time=3600000 | BusChannel=1 | ID=60");
  records.push_back("busrec group=LIN_ChecksumError acq=LIN0 time=3500000 | BusChannel=1 | ID=60 | "
                    "ReceivedDataByteCount=2 | BreakLength=13000 | BreakDelimiterLength=1000 | DataLength=2 | "
                    "DataBytes=0102 | Checksum=0");
  records.push_back("busrec group=LIN_Frame acq=LIN0 time=3000000 | BusChannel=1 | ID=60 | ReceivedDataByteCount=8 | "
                    "BreakLength=13000 | BreakDelimiterLength=1000 | DataLength=8 | DataBytes=1112131415161718 | "
                    "Checksum=91");
  // Ethernet, analog and digital records are left out here because they are compared through the
  // reader's "frame " lines below.
  std::vector<std::string> canLinFlexRay;
  for (const std::string& line : linesOf(back.lines, "busrec ")) {
    if (line.find("group=ETH_") == std::string::npos && line.find("group=Analog_") == std::string::npos &&
        line.find("group=Digital_") == std::string::npos)
      canLinFlexRay.push_back(line);
  }
  EXPECT_EQ(canLinFlexRay, records);

  // Addresses as byte arrays in wire order.
  const std::string eth = " | Destination=010203040506 | Source=0a0b0c0d0e0f | EtherType=2048";
  EXPECT_EQ(linesOf(back.lines, "frame "),
            (std::vector<std::string>{
                "frame ETH_Frame t_ns=5000000 | BusChannel=1" + eth +
                    " | ReceivedDataByteCount=46 | DataLength=46 | DataBytes=" + hexOf(frame60, 14),
                "frame Analog_DataFrame t_ns=7000000 | BusChannel=4 | Data=1234 | Exponent=-3('m') | Unit=2('V')",
                "frame Digital_DataFrame t_ns=8000000 | BusChannel=2 | Mask=255 | Data=18",
                "frame ETH_Frame t_ns=6000000 | BusChannel=2" + eth +
                    " | ReceivedDataByteCount=6 | DataLength=6 | DataBytes=" + hexOf(frame20, 14),
                "frame Analog_DataFrame t_ns=7500000 | BusChannel=260 | Data=-7 | Exponent=-3('m') | Unit=2('V')"}))
      << ::testing::PrintToString(back.lines);

  // T0 + 500 us and T0 + 60000 us, counted from the first CAN frame and not from the first marker.
  EXPECT_EQ(back.events, (std::vector<std::string>{eventLine(0, 1, 500000), eventLine(1, 2, 60000000)}));
}

// The loggers' analog records carry one entry per port; every sample of such a record is
// recorded, each in the group of its own port, beside the single samples of that port.
TEST(MDF41BusLoggingFile, EverySampleOfARecordOfSeveralPortsGoesToTheGroupOfItsPort) {
  testsupport::TempDir dir;
  testsupport::LogCapture log;
  const std::string path = dir.file("ports.mf4");
  MDFBusLoggingFile_4_10 writer;
  // The key is taken from a sample of port 2, so the name is registered under the key that such a
  // sample itself reports; its time and value are of no interest.
  writer.addChannelName(static_cast<uint64_t>(analogSample(0, 2, 0).getChannelKey()), "Battery");
  ASSERT_TRUE(writer.open(path));
  writer.write(analogSample(T0, 1, 100));
  AnalogTraceMessage ports(T0 + 1000);
  // The helper's one-port message serves to make the entry; the time 0 in it is left behind, and
  // both entries are recorded at the T0 + 1000 of the message they join.
  ports.addPort(analogSample(0, 1, 200).getPorts().front());
  // A different unit and exponent from port 1, so that a record placed in the wrong group, or with
  // the other port's scaling, would be seen.
  ports.addPort(analogSample(0, 2, -5, 0, AnalogTraceMessage::UNIT_AMPERE).getPorts().front());
  writer.write(ports);
  GpioTraceMessage states(T0 + 2000);
  // Ports 0 and 3 leave a gap: BusChannel must follow the port number (1 and 4), not the place in
  // the record.
  states.addPort(GpioPortEntry{0, AnalogTraceMessage::PORT_DIR_IN, 0x000F, 0x0005});
  states.addPort(GpioPortEntry{3, AnalogTraceMessage::PORT_DIR_IN, 0x0100, 0x0100});
  writer.write(states);
  ASSERT_TRUE(writer.close());
  // A record of several ports must not be turned away as a wrong message.
  EXPECT_FALSE(log.contains("Wrong trace message")) << ::testing::PrintToString(log.lines());

  const ReadBack back = readBack(dir, path);
  EXPECT_EQ(linesOf(back.lines, "frame "),
            (std::vector<std::string>{
                "frame Analog_DataFrame t_ns=0 | BusChannel=2 | Data=100 | Exponent=-3('m') | Unit=2('V')",
                "frame Analog_DataFrame t_ns=1000000 | BusChannel=2 | Data=200 | Exponent=-3('m') | Unit=2('V')",
                "frame Analog_DataFrame t_ns=1000000 | BusChannel=3 | Data=-5 | Exponent=0('') | Unit=3('A')",
                "frame Digital_DataFrame t_ns=2000000 | BusChannel=1 | Mask=15 | Data=5",
                "frame Digital_DataFrame t_ns=2000000 | BusChannel=4 | Mask=256 | Data=256"}))
      << ::testing::PrintToString(back.lines);
  const std::vector<std::string> groups = linesOf(back.lines, "busgroup ");
  // Two analog and two digital ports, one group each; port 1 has two samples but still one group.
  ASSERT_EQ(groups.size(), 4u) << ::testing::PrintToString(back.lines);
  EXPECT_NE(groups[1].find("acq=ANALOG_IN2 source=ANALOG_IN #03 bus=1 network=Battery channel=3"), std::string::npos)
      << groups[1];
}

TEST(MDF41BusLoggingFile, AFileOfMarkersOnlyHasItsEventsAndNoDataGroup) {
  testsupport::TempDir dir;
  testsupport::LogCapture log;
  const std::string path = dir.file("markers.mf4");
  MDFBusLoggingFile_4_10 writer;
  ASSERT_TRUE(writer.open(path));
  // With no bus record at all, the first marker sets the start: the header reads T0 + 20 us, this
  // marker lies at 0, and the next one, 1000000 us later, at 1000000000 ns.
  writer.write(MarkerMessage(7, T0 + 20));
  writer.write(MarkerMessage(8, T0 + 1000020));
  ASSERT_TRUE(writer.close());
  const ReadBack back = readBack(dir, path);
  EXPECT_EQ(linesOf(back.lines, "dg "), std::vector<std::string>{}) << ::testing::PrintToString(back.lines);
  EXPECT_EQ(linesOf(back.lines, "hd ").at(0).rfind("hd start_ns=1700000000000020000 | tz_min=0 | dst_min=0", 0), 0u);
  EXPECT_EQ(back.events, (std::vector<std::string>{eventLine(0, 7, 0), eventLine(1, 8, 1000000000)}));
  EXPECT_TRUE(log.contains("[MDF_4_10_BusAndSignalBase::writeDGBlocks] no blocks added -> create empty file"));
}

// A channel whose records no group takes (a CAN record of no known kind, which only a damaged
// record holds) has a manager without groups: it writes nothing, and the data-group chain still
// ends at the last group that was written.
TEST(MDF41BusLoggingFile, AChannelWithoutGroupsWritesNothingAndTheChainEndsBeforeIt) {
  // The field groups is the expected number of data groups and also of records, since the one good
  // frame makes exactly one of each.
  struct Case {
    const char* name;
    bool dataFrameFirst;
    std::size_t groups;
  };
  const Case cases[] = {
      {"the last channel has only records of no known kind", true, 1},
      {"no channel has a group", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    const std::string path = dir.file("requests.mf4");
    MDFBusLoggingFile_4_10 writer;
    ASSERT_TRUE(writer.open(path));
    // Channel 0 sorts before channel 5, so the manager without groups comes last and the chain has
    // to end at the group of channel 0.
    if (c.dataFrameFirst) writer.write(can(T0, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x10, {7}));
    constexpr int32_t kNoCanKind = 4;
    // The writer accepts these records and the close succeeds; what is left of them is the log
    // line about the frame type.
    writer.write(can(T0 + 10, 5, kNoCanKind, 0, CAN_FORMAT_STANDARD, 0x20, {}));
    writer.write(can(T0 + 20, 5, kNoCanKind, 0, CAN_FORMAT_STANDARD, 0x20, {}));
    ASSERT_TRUE(writer.close());
    EXPECT_TRUE(log.contains("[MDFMsgDGBlockManager_4_10::setup] Unsupported frame type: <UNKNOWN>"));
    const ReadBack back = readBack(dir, path);
    EXPECT_EQ(linesOf(back.lines, "status"), std::vector<std::string>{}) << ::testing::PrintToString(back.lines);
    EXPECT_EQ(linesOf(back.lines, "error"), std::vector<std::string>{}) << ::testing::PrintToString(back.lines);
    EXPECT_EQ(linesOf(back.lines, "dg ").size(), c.groups) << ::testing::PrintToString(back.lines);
    EXPECT_EQ(linesOf(back.lines, "busrec ").size(), c.groups);
  }
}

TEST(MDF41BusLoggingFile, AFileWithoutMessagesIsAnEmptyButCompleteFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("empty.mf4");
  MDFBusLoggingFile_4_10 writer;
  ASSERT_TRUE(writer.open(path));
  ASSERT_TRUE(writer.close());
  const ReadBack back = readBack(dir, path);
  // With no message there is no start time, so it stays 0, yet the header and one file history
  // entry are still written.
  EXPECT_EQ(linesOf(back.lines, "hd ").at(0).rfind("hd start_ns=0 | tz_min=0 | dst_min=0 | time_flags=2", 0), 0u);
  EXPECT_EQ(linesOf(back.lines, "fh ").size(), 1u);
  EXPECT_EQ(linesOf(back.lines, "dg "), std::vector<std::string>{});
  EXPECT_EQ(back.events, std::vector<std::string>{});
}

// HD and FH hold the zone's offsets by its rules at the start, minutes included, so that a
// reader adding both to the UTC start gets the local time.
TEST(MDF41BusLoggingFile, DaylightSavingFollowsTheZoneRuleAtTheStart) {
  struct Case {
    const char* name;
    const char* zone;
    uint64_t start;
    const char* offsets;
  };
  // POSIX zone texts count westward, so IST-5:30 is 330 minutes east. In the last row standard
  // time is 10:30 and summer time 11:00, a difference of 30 minutes, and the rule runs from
  // October to April, across the turn of the year.
  const Case cases[] = {
      // 2023-07-01 12:00 UTC: summer time in Central Europe.
      {"summer under a rule with daylight saving", "CET-1CEST,M3.5.0,M10.5.0/3", 1688212800000000ull,
       "tz_min=60 | dst_min=60"},
      // 2023-01-15 12:00 UTC.
      {"winter under the same rule", "CET-1CEST,M3.5.0,M10.5.0/3", 1673784000000000ull, "tz_min=60 | dst_min=0"},
      {"no zone text", "", 1688212800000000ull, "tz_min=0 | dst_min=0"},
      {"an offset with minutes", "IST-5:30", 1688212800000000ull, "tz_min=330 | dst_min=0"},
      // Half an hour of daylight saving in the southern summer.
      {"daylight saving of minutes", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 1673784000000000ull,
       "tz_min=630 | dst_min=30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string path = dir.file("zone.mf4");
    MDFBusLoggingFile_4_10 writer;
    writer.setTimeZone(c.zone);
    ASSERT_TRUE(writer.open(path));
    // The time of this one frame is the start of the file and so decides whether the summer or the
    // winter offset applies.
    writer.write(can(c.start, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, {1}));
    ASSERT_TRUE(writer.close());
    const ReadBack back = readBack(dir, path);
    const std::string hd = linesOf(back.lines, "hd ").at(0);
    // The separators on both sides make the match exact: tz_min=60 cannot be found inside a longer
    // number, nor dst_min=0 at the head of another one.
    EXPECT_NE(hd.find(std::string("| ") + c.offsets + " |"), std::string::npos) << hd;
    const std::string fh = linesOf(back.lines, "fh ").at(0);
    EXPECT_NE(fh.find(std::string("| ") + c.offsets + " |"), std::string::npos) << fh;
  }
}

TEST(MDF41BusLoggingFile, RecordsTheFormatCannotCarryGoToTheListenersAndOthersAreDroppedSilently) {
  testsupport::TempDir dir;
  testsupport::LogCapture log;
  const std::string path = dir.file("refused.mf4");
  testsupport::WriterEvents events;
  MDFBusLoggingFile_4_10 writer;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(path));
  // 14 bytes are exactly an Ethernet header (two addresses of 6 and a type of 2), and 13 are one
  // too few to hold it.
  const Bytes frame14 = sentinelFrame(14);
  const Bytes frame13 = sentinelFrame(13);
  // Refused first: the start is still its time.
  writer.write(EthernetTraceMessage_RX(T0, 0, ETHPROTO_RAW, frame14.data(), frame14.data() + 14));
  writer.write(EthernetTraceMessage_TX(T0 + 1, 0, ETHPROTO_SPYMODE, frame13.data(), frame13.data() + 13));
  writer.write(MIITraceMessage(T0 + 2, 0, 0, MIITraceMessage::MII_Standard, 0, 0, 0, frame13.data(),
                               frame13.data() + 13));
  // A bare header is the shortest frame that is taken; it comes back with DataLength=0 and an
  // empty DataBytes.
  writer.write(EthernetTraceMessage_TX(T0 + 3, 0, ETHPROTO_MII, frame14.data(), frame14.data() + 14));
  // No ID the writer takes: nothing at all.
  writer.write(TemperatureMessage(25, T0 + 4));
  // One entry for each refused record in the order of writing, and none for the temperature
  // message, which is dropped without a word to listeners or log.
  EXPECT_EQ(events.seen, (std::vector<std::string>{"invalid MDF_BUS_LOG_4_10 4", "invalid MDF_BUS_LOG_4_10 8",
                                                   "invalid MDF_BUS_LOG_4_10 14"}));
  EXPECT_EQ(log.count("[MDFBusLoggingFile_4_10::write] Failed to write"), 3u);
  // The record at T0 was refused, but its time still counts, which is why the accepted frame below
  // lies at 3000 ns and not at 0.
  EXPECT_EQ(writer.getFirstTimeStamp(), T0);
  ASSERT_TRUE(writer.close());
  const ReadBack back = readBack(dir, path);
  EXPECT_EQ(linesOf(back.lines, "hd ").at(0).rfind("hd start_ns=1700000000000000000", 0), 0u);
  EXPECT_EQ(linesOf(back.lines, "frame "),
            std::vector<std::string>{"frame ETH_Frame t_ns=3000 | BusChannel=1 | Destination=010203040506 | "
                                     "Source=0a0b0c0d0e0f | EtherType=2048 | ReceivedDataByteCount=0 | DataLength=0 | "
                                     "DataBytes="});
}

TEST(MDF41BusLoggingFile, AReopenedWriterStartsAFileWithoutTheEarlierMarkersAndGroups) {
  testsupport::TempDir dir;
  MDFBusLoggingFile_4_10 writer;
  ASSERT_TRUE(writer.open(dir.file("first.mf4")));
  // Two frames on each of two channels and a marker give the writer groups, channel managers and
  // events that must be gone after the next open.
  writer.write(can(T0, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, {1}));
  writer.write(can(T0 + 1, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, {1}));
  writer.write(can(T0 + 2, 1, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, {1}));
  writer.write(can(T0 + 3, 1, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, {1}));
  writer.write(MarkerMessage(1, T0 + 10));
  ASSERT_TRUE(writer.close());
  // The same object is opened again with nothing but the close in between, so the clearing has to
  // happen inside the writer.
  ASSERT_TRUE(writer.open(dir.file("second.mf4")));
  // The channels of the first file again: their records go to managers of the new file, channel
  // 1's too, whose first frame of the new file is not the file's first; and a channel's CAN FD
  // frames behind its classic ones reach the group the first of them makes.
  writer.write(can(T0 + 1000000, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 2, {2}));
  writer.write(can(T0 + 1000001, 1, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 3, {3}));
  writer.write(can(T0 + 1000002, 1, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 4, {4}));
  writer.write(can(T0 + 1000003, 1, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 5, {5}));
  writer.write(can(T0 + 1000004, 1, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 6, {6}));
  // 0xC1 is identifier 1 with both parity bits set, and 0xFE is the inverted sum of the single
  // data byte 0x01, so this counts as a good frame and lands in LIN_Frame.
  writer.write(lin(T0 + 1000005, 2, 0xC1, {0x01, 0xFE}));
  ASSERT_TRUE(writer.close());
  const ReadBack back = readBack(dir, dir.file("second.mf4"));
  EXPECT_EQ(back.events, std::vector<std::string>{});
  // The CAN FD group stands before the classic one of channel 1, although its frames were written
  // later.
  EXPECT_EQ(groupOrder(back.lines),
            (std::vector<std::string>{"group=CAN_DataFrame acq=CAN0", "group=CAN_DataFrame acq=CANFD1",
                                      "group=CAN_DataFrame acq=CAN1", "group=LIN_Frame acq=LIN2"}));
  std::vector<std::string> ids;
  for (const std::string& line : linesOf(back.lines, "busrec group=CAN_DataFrame")) {
    // Cut before the DLC: group, time and identifier are enough to tell which frame went where.
    ids.push_back(line.substr(0, line.find(" | DLC")));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "busrec group=CAN_DataFrame acq=CAN0 time=0 | BusChannel=1 | ID=2",
                     "busrec group=CAN_DataFrame acq=CANFD1 time=3000 | BusChannel=2 | ID=5",
                     "busrec group=CAN_DataFrame acq=CANFD1 time=4000 | BusChannel=2 | ID=6",
                     "busrec group=CAN_DataFrame acq=CAN1 time=1000 | BusChannel=2 | ID=3",
                     "busrec group=CAN_DataFrame acq=CAN1 time=2000 | BusChannel=2 | ID=4",
                 }));
  // The new start is T0 + 1000000 us, one second after the first file's; the times above count
  // from it.
  EXPECT_EQ(linesOf(back.lines, "hd ").at(0).rfind("hd start_ns=1700000001000000000", 0), 0u);
}

// A stray message older than the file's start is put at the start, not some 584 years later.
TEST(MDF41BusLoggingFile, AMessageOlderThanTheStartIsPutAtTheStart) {
  testsupport::TempDir dir;
  const std::string path = dir.file("stray.mf4");
  MDFBusLoggingFile_4_10 writer;
  ASSERT_TRUE(writer.open(path));
  writer.write(can(T0, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, {1}));
  // Five microseconds before the start. Unsigned, the difference would wrap to just below 2^64 ns,
  // about 584 years, so the writer has to hold it at 0.
  writer.write(can(T0 - 5, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 2, {2}));
  writer.write(can(T0 + 5, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 3, {3}));
  ASSERT_TRUE(writer.close());
  std::vector<std::string> times;
  for (const std::string& line : linesOf(readBack(dir, path).lines, "busrec ")) {
    // The first " | " of a line follows the time, so the cut holds just the time member.
    times.push_back(line.substr(line.find("time="), line.find(" | ") - line.find("time=")));
  }
  EXPECT_EQ(times, (std::vector<std::string>{"time=0", "time=0", "time=5000"}));
}

// Opening a writer whose file is open is refused, and the open file keeps what it was given.
TEST(MDF41BusLoggingFile, AnOpenAgainWhileOpenKeepsTheOpenFile) {
  testsupport::TempDir dir;
  testsupport::LogCapture log;
  const std::string path = dir.file("open.mf4");
  MDFBusLoggingFile_4_10 writer;
  ASSERT_TRUE(writer.open(path));
  // A frame and a marker before the refused open and a frame after it: all three must be in the
  // first file, which shows that the attempt neither cleared nor closed it.
  writer.write(can(T0, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, {1}));
  writer.write(MarkerMessage(1, T0 + 1));
  EXPECT_FALSE(writer.open(dir.file("other.mf4")));
  writer.write(can(T0 + 2, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 2, {2}));
  ASSERT_TRUE(writer.close());
  // The refusal must come before a file is created under the new name.
  EXPECT_FALSE(std::filesystem::exists(dir.file("other.mf4")));
  const ReadBack back = readBack(dir, path);
  EXPECT_EQ(linesOf(back.lines, "busrec ").size(), 2u) << ::testing::PrintToString(back.lines);
  EXPECT_EQ(back.events.size(), 1u);
}

// The close fails with a line that names the cause (a full tmpfs, or the file-size limit).
bool fullDiskLeavesNoFile(const std::string& folder) {
  testsupport::LogCapture log;
  const std::string path = folder + "/bus.mf4";
  MDFBusLoggingFile_4_10 writer;
  if (!writer.open(path)) return false;
  // 20000 frames of 64 bytes are 1280000 bytes of payload, nearly five times the 262144 bytes the
  // test below allows, so the file cannot fit.
  for (uint32_t i = 0; i < 20000; ++i) {
    writer.write(can(T0 + i * 100, static_cast<uint8_t>(i % 3), CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, i & 0x7FF,
                     counting(64, static_cast<uint8_t>(i))));
  }
  // The writes give no result here, so the failure has to be reported by the close; a close that
  // succeeds is a failed check.
  if (writer.close()) return false;
  // A full file system reports ENOSPC and a file-size limit EFBIG, so either text is accepted as
  // the cause.
  const bool named = log.contains("[MDF_4_10_FileBase::close] The file could not be written completely: ") &&
                     (log.contains(std::strerror(ENOSPC)) || log.contains(std::strerror(EFBIG)));
  // The whole folder must be empty, not just the target path, so that a leftover under some other
  // name is found too.
  return named && !std::filesystem::exists(path) && std::filesystem::is_empty(folder);
}

TEST(MDF41BusLoggingFile, AFullDiskFailsTheCloseAndLeavesNoFile) {
  testsupport::expectOnSmallDisks(256 * 1024, &fullDiskLeavesNoFile);
}

}  // namespace mdf41writertest

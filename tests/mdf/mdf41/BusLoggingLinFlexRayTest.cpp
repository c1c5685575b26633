// LIN and FlexRay bus-logging groups: frames, wake-ups, receive errors, null frames, error frames
// and symbols come back from the independent reader with their channel, identifier, lengths,
// flags, payload and time stamp; group names, sources and channel trees follow the bus-logging
// convention; messages of another class or channel byte are refused.
#include "BusLoggingCanFile.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "common/LogInstance.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingFlexRay_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingLin_4_10.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace buslogtest {

// The identifier is passed as the raw byte, parity bits included, and the last of the bytes is the
// checksum. An empty vector stands for a header without any response. The remaining arguments are
// the same for each frame and do not appear in the records, and neither does the message's own
// time of 0.
LINTraceMessage linFrame(uint8_t channel, uint8_t idByte, uint16_t breakTime, uint16_t delimiterTime,
                         const std::vector<uint8_t>& bytes) {
  return LINTraceMessage(0, channel, 0, 52, 4000, breakTime, delimiterTime, 2000, idByte,
                         bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

// One LIN message and its expected text. Rows that leave out the last member get zero, which means
// the message is recorded just as it was built.
struct LinCase {
  const char* name;
  uint8_t idByte;
  uint16_t breakTime, delimiterTime;
  std::vector<uint8_t> bytes;  // data bytes, then the checksum
  std::string expected;
  std::size_t added = 0;  // bytes a caller adds to the message's vector after it is built
};

// The record is always 37 bytes: 8 for the time stamp, 1 each for bus channel, identifier and
// received count, 8 each for the two break times, 1 for DataLength, 8 data bytes and the checksum.
// Identifiers keep their lower six bits, so 0xFF reads as 63. Break times are recorded at 1000
// times the message's value: 65535 gives 65535000, which would no longer fit 16 bits.
TEST(BusLoggingLin, FramesComeBackWithIdentifierTimingPayloadAndTime) {
  const std::vector<LinCase> cases = {
      {"eight data bytes and checksum", 0x3C, 13, 1, counting(9, 0x11),
       "BusChannel=3 | ID=60 | ReceivedDataByteCount=8 | BreakLength=13000 | BreakDelimiterLength=1000 | "
       "DataLength=8 | DataBytes=1112131415161718 | Checksum=25"},
      {"checksum only", 0x01, 20, 2, {0x5A},
       "BusChannel=3 | ID=1 | ReceivedDataByteCount=0 | BreakLength=20000 | BreakDelimiterLength=2000 | "
       "DataLength=0 | DataBytes= | Checksum=90"},
      {"nothing held", 0x02, 0, 0, {},
       "BusChannel=3 | ID=2 | ReceivedDataByteCount=0 | BreakLength=0 | BreakDelimiterLength=0 | "
       "DataLength=0 | DataBytes= | Checksum=0"},
      {"identifier byte with parity bits", 0xFF, 65535, 65535, {1, 2, 3, 0x99},
       "BusChannel=3 | ID=63 | ReceivedDataByteCount=3 | BreakLength=65535000 | BreakDelimiterLength=65535000 | "
       "DataLength=3 | DataBytes=010203 | Checksum=153"},
      // The record carries 8 data bytes: a message holding more keeps its first 8 and says so.
      {"more bytes than a frame carries", 0x05, 1, 1, counting(9, 0x21),
       "BusChannel=3 | ID=5 | ReceivedDataByteCount=8 | BreakLength=1000 | BreakDelimiterLength=1000 | "
       "DataLength=8 | DataBytes=2122232425262728 | Checksum=238", 4},
  };
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "lin");
  // The set-up message is a temporary that is gone when this statement ends, so the group can only
  // go on using what it took over during construction, such as channel 2.
  MDFMsgDGBlockBusLoggingLin_4_10 group(linFrame(2, 0, 0, 0, {}), "Body LIN", MDFMsgDGBlockBusLoggingLin_4_10::kFrames,
                                        &manager);
  std::vector<std::string> expected;
  uint64_t time = 5;
  for (const LinCase& c : cases) {
    const uint64_t sizeBefore = group.getSize();
    LINTraceMessage message = linFrame(2, c.idByte, c.breakTime, c.delimiterTime, c.bytes);
    // The message is itself a container of its bytes. In the last row four bytes of 0xEE follow
    // the nine it was built with, which makes thirteen: the last one counts as checksum, 238, and
    // of the twelve before it the first eight are kept. For the other rows the count is zero and
    // nothing changes.
    message.insert(message.end(), c.added, 0xEE);
    // The size stays 37 even for a message that holds nothing; its unused members are written as
    // zero.
    EXPECT_EQ(37u, group.addData(message, time)) << c.name;
    EXPECT_EQ(sizeBefore + 37, group.getSize()) << c.name;
    expected.push_back("busrec group=LIN_Frame acq=LIN2 time=" + std::to_string(time) + " | " + c.expected);
    // The times run 5, 5003, 5003003, 5003003003 and 5003003003003, so the last two need more than
    // 32 bits.
    time = time * 1000 + 3;
  }
  const std::vector<std::string> lines = file.close({&group});
  EXPECT_EQ(expected, linesOf(lines, "busrec")) << ::testing::PrintToString(lines);
  // Channel 2 is LIN2 in the acquisition name, counted from zero, and number 3 in the source and
  // the comment, counted from one.
  EXPECT_EQ(std::vector<std::string>{"busgroup group=LIN_Frame acq=LIN2 source=LIN #03 bus=3 network=Body LIN channel=3"},
            linesOf(lines, "busgroup"));
}

// The record kinds besides frames: a wake-up records its bus channel, a reception error and a
// header without response the identifier too; a checksum error has a frame's members, its
// checksum as received.
TEST(BusLoggingLin, ErrorsAndWakeUpsHaveGroupsOfTheirOwn) {
  // One record kind with a message, the bytes it adds and the channels it must have. The kind is
  // passed to the constructor, so it is the caller who decides which group a message belongs to.
  struct EventCase {
    const char* name;
    uint32_t kind;
    std::string group;
    LINTraceMessage message;
    uint64_t added;
    std::string expected;
    // Each entry is the middle part of a channel row. It starts behind the group name and the
    // point, which explains the quote that closes without having been opened, and it ends before
    // the flags.
    std::vector<std::string> members;
  };
  // The sizes follow from the members: a wake-up has 8 + 1 = 9 bytes, and the two kinds that add
  // the identifier have 10. The identifier byte 0xBC reads as 60, as its two upper bits are
  // dropped here too. The checksum error has the full 37 bytes, with 0x55 reported as 85.
  const std::vector<EventCase> cases = {
      {"wake-up", MDFMsgDGBlockBusLoggingLin_4_10::kWakeUps, "LIN_WakeUp", LINTraceMessage(0, 0, 1, 52, 250), 9,
       "BusChannel=1", {"BusChannel' type=0 data_type=0 at=8.0 bits=8"}},
      {"receive error", MDFMsgDGBlockBusLoggingLin_4_10::kReceiveErrors, "LIN_ReceiveError",
       LINTraceMessage(0, 0, 0x40, 52, 4000, 13, 1, 2000, 0xBC, nullptr, 0), 10, "BusChannel=1 | ID=60",
       {"BusChannel' type=0 data_type=0 at=8.0 bits=8", "ID' type=0 data_type=0 at=9.0 bits=8"}},
      {"header without response", MDFMsgDGBlockBusLoggingLin_4_10::kTransmissionErrors, "LIN_TransmissionError",
       linFrame(0, 0x3C, 13, 1, {}), 10, "BusChannel=1 | ID=60",
       {"BusChannel' type=0 data_type=0 at=8.0 bits=8", "ID' type=0 data_type=0 at=9.0 bits=8"}},
      {"checksum error", MDFMsgDGBlockBusLoggingLin_4_10::kChecksumErrors, "LIN_ChecksumError",
       linFrame(0, 0x3C, 13, 1, {1, 2, 0x55}), 37,
       "BusChannel=1 | ID=60 | ReceivedDataByteCount=2 | BreakLength=13000 | BreakDelimiterLength=1000 | "
       "DataLength=2 | DataBytes=0102 | Checksum=85",
       {"BusChannel' type=0 data_type=0 at=8.0 bits=8", "ID' type=0 data_type=0 at=9.0 bits=8",
        "ReceivedDataByteCount' type=0 data_type=0 at=10.0 bits=8", "BreakLength' type=0 data_type=0 at=11.0 bits=64",
        "BreakDelimiterLength' type=0 data_type=0 at=19.0 bits=64", "DataLength' type=0 data_type=0 at=27.0 bits=8",
        "DataBytes' type=5 data_type=10 at=28.0 bits=64", "Checksum' type=0 data_type=0 at=36.0 bits=8"}},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    BusLogFile file(dir);
    LogInstance manager("test", "lin");
    // The same message sets the group up and is then recorded, so class and channel match and only
    // the record layout is under test.
    MDFMsgDGBlockBusLoggingLin_4_10 group(c.message, "Body", c.kind, &manager);
    EXPECT_EQ(c.added, group.addData(c.message, 42));
    const std::vector<std::string> lines = file.close({&group});
    EXPECT_EQ(std::vector<std::string>{"busrec group=" + c.group + " acq=LIN0 time=42 | " + c.expected},
              linesOf(lines, "busrec"))
        << ::testing::PrintToString(lines);
    // The frame channel covers the record behind the 8-byte time stamp, so its width is 8 * added
    // - 64 bits: 8 for a wake-up, 16 for a record with an identifier and 232 for a checksum error.
    std::string tree = "'time axis' type=2 data_type=0 at=0.0 bits=64 flags=0 data=-\n'" + c.group +
                       "' type=0 data_type=10 at=8.0 bits=" + std::to_string(8 * c.added - 64) +
                       " flags=1024 data=-\n";
    for (const std::string& member : c.members) {
      // Only the payload, channel type 5, has a data link, and it leads to a channel. The other
      // members are expected with none, written as a dash.
      const bool payload = member.find("type=5") != std::string::npos;
      tree += "'" + c.group + "." + member + " flags=1088 data=" + (payload ? "CN" : "-") + "\n";
    }
    EXPECT_EQ(tree, describe(channelRows(lines)));
  }
}

// The expected rows are spelled out in full here, so a mistake in the way the test above puts its
// rows together can't hide an error in the frame layout. No record is added, since the tree comes
// from the set-up.
TEST(BusLoggingLin, FrameChannelTreeLinksThePayloadToItsLength) {
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "lin");
  MDFMsgDGBlockBusLoggingLin_4_10 group(linFrame(0, 0, 0, 0, {}), "Body", MDFMsgDGBlockBusLoggingLin_4_10::kFrames,
                                        &manager);
  const std::vector<std::string> lines = file.close({&group});
  EXPECT_EQ("'time axis' type=2 data_type=0 at=0.0 bits=64 flags=0 data=-\n"
            "'LIN_Frame' type=0 data_type=10 at=8.0 bits=232 flags=1024 data=-\n"
            "'LIN_Frame.BusChannel' type=0 data_type=0 at=8.0 bits=8 flags=1088 data=-\n"
            "'LIN_Frame.ID' type=0 data_type=0 at=9.0 bits=8 flags=1088 data=-\n"
            "'LIN_Frame.ReceivedDataByteCount' type=0 data_type=0 at=10.0 bits=8 flags=1088 data=-\n"
            "'LIN_Frame.BreakLength' type=0 data_type=0 at=11.0 bits=64 flags=1088 data=-\n"
            "'LIN_Frame.BreakDelimiterLength' type=0 data_type=0 at=19.0 bits=64 flags=1088 data=-\n"
            "'LIN_Frame.DataLength' type=0 data_type=0 at=27.0 bits=8 flags=1088 data=-\n"
            "'LIN_Frame.DataBytes' type=5 data_type=10 at=28.0 bits=64 flags=1088 data=CN\n"
            "'LIN_Frame.Checksum' type=0 data_type=0 at=36.0 bits=8 flags=1088 data=-\n",
            describe(channelRows(lines)))
      << ::testing::PrintToString(lines);
  // The payload's length link names the DataLength member, the one placed just before it.
  const std::vector<std::string> channels = linesOf(lines, "cn ");
  // The count guards the index below. The time channel is 0, the frame channel 1 and the eight
  // members follow, which puts DataLength at 7, DataBytes at 8 and Checksum at 9.
  ASSERT_EQ(10u, channels.size());
  EXPECT_EQ(std::string::npos, channels[8].find("data=-"));
}

// The payload is given in 16-bit words and its length is a number of words, so the records show
// twice that as DataLength. The channel byte holds two things: its lowest bit picks FlexRay
// channel A or B, and the rest is the logger channel. So 1 is B of channel 0, 2 is A of channel 1
// and 3 is B of channel 1.
FlexRayExtTraceMessage flexRayRecord(uint8_t kind, uint8_t channelByte, uint8_t indicators, uint16_t frameId,
                                     uint16_t headerCrc, uint8_t cycle, const std::vector<uint16_t>& words) {
  const FlexRayFrame frame(indicators, frameId, static_cast<uint8_t>(words.size()), headerCrc, cycle,
                           words.empty() ? nullptr : words.data(), nullptr);
  return FlexRayExtTraceMessage(0, qdpFlexRayHeader_t(kind, channelByte, 0), frame);
}

// One FlexRay frame with its expected text. The growth is 25 bytes for the record plus two for
// each payload word: eight words give 41, one gives 27 and none gives 25.
struct FlexRayCase {
  const char* name;
  uint8_t kind;
  uint8_t indicators;
  uint16_t frameId, headerCrc;
  uint8_t cycle;
  std::vector<uint16_t> words;
  uint64_t added;
  std::string expected;
};

// Payload words come back with the high byte first: 0xBEEF reads as beef. The rows also reach the
// upper ends of narrow members, cycle 63 in six bits and identifier 2047. Static and dynamic
// frames go into the same group. NullFrameFlag follows the indicator bit, so it is 1 where the bit
// is set and 0 in the row without indicators.
TEST(BusLoggingFlexRay, FramesComeBackWithHeaderFlagsPayloadAndTime) {
  const std::vector<FlexRayCase> cases = {
      {"static frame on channel B with sync, startup and data", qdpFlexRayHeader_t::FR_STATIC,
       FlexRayFrame::kSyncFrame | FlexRayFrame::kStartupFrame | FlexRayFrame::kNullFrame, 5, 0x2A5, 63,
       {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0x0F10}, 41,
       "BusChannel=1 | ID=5 | HeaderCRC=677 | Cycle=63 | FlxChannel=1(B) | NullFrameFlag=1 | StartUpFrameFlag=1 | "
       "SyncFrameFlag=1 | PayloadPreambleFlag=0 | PayloadLength=8 | DataLength=16 | "
       "DataBytes=0102030405060708090a0b0c0d0e0f10"},
      {"dynamic frame with payload preamble", qdpFlexRayHeader_t::FR_DYNAMIC,
       FlexRayFrame::kPayloadPreamble | FlexRayFrame::kNullFrame, 0x7FF, 0x7FF, 0, {0xBEEF}, 27,
       "BusChannel=1 | ID=2047 | HeaderCRC=2047 | Cycle=0 | FlxChannel=1(B) | NullFrameFlag=1 | StartUpFrameFlag=0 | "
       "SyncFrameFlag=0 | PayloadPreambleFlag=1 | PayloadLength=1 | DataLength=2 | DataBytes=beef"},
      {"empty payload", qdpFlexRayHeader_t::FR_STATIC, 0, 9, 1, 17, {}, 25,
       "BusChannel=1 | ID=9 | HeaderCRC=1 | Cycle=17 | FlxChannel=1(B) | NullFrameFlag=0 | StartUpFrameFlag=0 | "
       "SyncFrameFlag=0 | PayloadPreambleFlag=0 | PayloadLength=0 | DataLength=0 | DataBytes="},
  };
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "flexray");
  // Channel byte 1: FlexRay channel B of logger channel 0.
  MDFMsgDGBlockBusLoggingFlexRay_4_10 group(flexRayRecord(16, 1, 0, 1, 0, 0, {}), "Powertrain",
                                            MDFMsgDGBlockBusLoggingFlexRay_4_10::kFrames, &manager);
  std::vector<std::string> expected;
  // Each step is larger than 2^32, so from the second record on the upper half of the time stamp
  // is in use.
  uint64_t time = 7;
  for (const FlexRayCase& c : cases) {
    const uint64_t sizeBefore = group.getSize();
    EXPECT_EQ(c.added, group.addData(flexRayRecord(c.kind, 1, c.indicators, c.frameId, c.headerCrc, c.cycle, c.words),
                                     time))
        << c.name;
    EXPECT_EQ(sizeBefore + c.added, group.getSize()) << c.name;
    // The acquisition name takes the whole channel byte, FLEXRAY1, while BusChannel counts logger
    // channels from one. Both are 1 here, but for different reasons: the logger channel is 0.
    expected.push_back("busrec group=FLX_Frame acq=FLEXRAY1 time=" + std::to_string(time) + " | " + c.expected);
    time += 0x123456789ull;
  }
  const std::vector<std::string> lines = file.close({&group});
  EXPECT_EQ(expected, linesOf(lines, "busrec")) << ::testing::PrintToString(lines);
  // Source and comment count the channel byte from one, which gives 2 here. That differs from
  // BusChannel=1 in the records, so the two can't be exchanged for each other.
  EXPECT_EQ(std::vector<std::string>{
                "busgroup group=FLX_Frame acq=FLEXRAY1 source=FLEXRAY #02 bus=5 network=Powertrain channel=2"},
            linesOf(lines, "busgroup"));
}

// The group kind given to the constructor picks the group name, and a value outside the known
// kinds, such as 7, falls back to frames. The kind of the record matters for symbols, where it
// becomes SymbolType; a record that could be CAS or MTS is reported as 0, Unknown.
TEST(BusLoggingFlexRay, GroupKindsNameTheirGroupsAndSymbolsCarryTheirType) {
  struct KindCase {
    const char* name;
    uint32_t groupKind;
    uint8_t recordKind;
    std::string expected;
  };
  // The text is split in two because symbol groups have one more member, SymbolType, between the
  // preamble flag and the payload length.
  const std::string plain = "BusChannel=2 | ID=0 | HeaderCRC=0 | Cycle=3 | FlxChannel=0(A) | NullFrameFlag=0 | "
                            "StartUpFrameFlag=0 | SyncFrameFlag=0 | PayloadPreambleFlag=0";
  const std::string tail = " | PayloadLength=0 | DataLength=0 | DataBytes=";
  const std::vector<KindCase> cases = {
      {"null frame", MDFMsgDGBlockBusLoggingFlexRay_4_10::kNullFrames, qdpFlexRayHeader_t::FR_STATIC,
       "FLX_NullFrame acq=FLEXRAY2 time=9 | " + plain + tail},
      {"error frame", MDFMsgDGBlockBusLoggingFlexRay_4_10::kErrorFrames, qdpFlexRayHeader_t::FR_DYNAMIC,
       "FLX_ErrorFrame acq=FLEXRAY2 time=9 | " + plain + tail},
      {"unknown kind taken as frames", 7, qdpFlexRayHeader_t::FR_STATIC,
       "FLX_Frame acq=FLEXRAY2 time=9 | " + plain + tail},
      {"collision avoidance symbol", MDFMsgDGBlockBusLoggingFlexRay_4_10::kSymbols, qdpFlexRayHeader_t::FR_CAS,
       "FLX_Symbol acq=FLEXRAY2 time=9 | " + plain + " | SymbolType=1(CAS)" + tail},
      {"media access test symbol", MDFMsgDGBlockBusLoggingFlexRay_4_10::kSymbols, qdpFlexRayHeader_t::FR_MTS,
       "FLX_Symbol acq=FLEXRAY2 time=9 | " + plain + " | SymbolType=2(MTS)" + tail},
      {"wake-up symbol", MDFMsgDGBlockBusLoggingFlexRay_4_10::kSymbols, qdpFlexRayHeader_t::FR_WUS,
       "FLX_Symbol acq=FLEXRAY2 time=9 | " + plain + " | SymbolType=3(WUS)" + tail},
      {"CAS or MTS not told apart", MDFMsgDGBlockBusLoggingFlexRay_4_10::kSymbols, qdpFlexRayHeader_t::FR_CAS_MTS,
       "FLX_Symbol acq=FLEXRAY2 time=9 | " + plain + " | SymbolType=0(Unknown)" + tail},
  };
  for (const KindCase& c : cases) {
    testsupport::TempDir dir;
    BusLogFile file(dir);
    LogInstance manager("test", "flexray");
    // Channel byte 2: FlexRay channel A of logger channel 1.
    const FlexRayExtTraceMessage record = flexRayRecord(c.recordKind, 2, 0, 0, 0, 3, {});
    MDFMsgDGBlockBusLoggingFlexRay_4_10 group(record, "Powertrain", c.groupKind, &manager);
    // Symbol records are no longer than the others: SymbolType takes two bits of a flags byte that
    // has room left, so the size is 25 for each kind while the payload is empty.
    EXPECT_EQ(25u, group.addData(record, 9)) << c.name;
    const std::vector<std::string> lines = file.close({&group});
    EXPECT_EQ(std::vector<std::string>{"busrec group=" + c.expected}, linesOf(lines, "busrec"))
        << c.name << "\n" << ::testing::PrintToString(lines);
  }
}

// Cycle, FlxChannel and NullFrameFlag share byte 13 with 6 + 1 + 1 bits. The other flags and
// SymbolType take the lower five bits of byte 14, and PayloadLength starts at a new byte. The
// frame channel is 136 bits wide, which is 17 bytes behind the time stamp and so a record of 25.
// As in CAN FD groups, the payload is a reference into an SD block.
TEST(BusLoggingFlexRay, SymbolChannelTreeFollowsTheRecordLayout) {
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "flexray");
  MDFMsgDGBlockBusLoggingFlexRay_4_10 group(flexRayRecord(qdpFlexRayHeader_t::FR_CAS, 0, 0, 0, 0, 0, {}), "Powertrain",
                                            MDFMsgDGBlockBusLoggingFlexRay_4_10::kSymbols, &manager);
  const std::vector<std::string> lines = file.close({&group});
  EXPECT_EQ("'time axis' type=2 data_type=0 at=0.0 bits=64 flags=0 data=-\n"
            "'FLX_Symbol' type=0 data_type=10 at=8.0 bits=136 flags=1024 data=-\n"
            "'FLX_Symbol.BusChannel' type=0 data_type=0 at=8.0 bits=8 flags=1088 data=-\n"
            "'FLX_Symbol.ID' type=0 data_type=0 at=9.0 bits=16 flags=1088 data=-\n"
            "'FLX_Symbol.HeaderCRC' type=0 data_type=0 at=11.0 bits=16 flags=1088 data=-\n"
            "'FLX_Symbol.Cycle' type=0 data_type=0 at=13.0 bits=6 flags=1088 data=-\n"
            "'FLX_Symbol.FlxChannel' type=0 data_type=0 at=13.6 bits=1 flags=1088 data=-\n"
            "'FLX_Symbol.NullFrameFlag' type=0 data_type=0 at=13.7 bits=1 flags=1088 data=-\n"
            "'FLX_Symbol.StartUpFrameFlag' type=0 data_type=0 at=14.0 bits=1 flags=1088 data=-\n"
            "'FLX_Symbol.SyncFrameFlag' type=0 data_type=0 at=14.1 bits=1 flags=1088 data=-\n"
            "'FLX_Symbol.PayloadPreambleFlag' type=0 data_type=0 at=14.2 bits=1 flags=1088 data=-\n"
            "'FLX_Symbol.SymbolType' type=0 data_type=0 at=14.3 bits=2 flags=1088 data=-\n"
            "'FLX_Symbol.PayloadLength' type=0 data_type=0 at=15.0 bits=8 flags=1088 data=-\n"
            "'FLX_Symbol.DataLength' type=0 data_type=0 at=16.0 bits=8 flags=1088 data=-\n"
            "'FLX_Symbol.DataBytes' type=1 data_type=10 at=17.0 bits=64 flags=1088 data=##SD\n",
            describe(channelRows(lines)))
      << ::testing::PrintToString(lines);
  // The two value tables: texts, and the physical range (flag bit 1) up to the largest value.
  const std::vector<std::string> conversions = linesOf(lines, "cc ");
  // Three conversions are expected, and the last two are the value tables. Each has one text more
  // than it has values: the extra one, n/a, applies to any value not listed. The upper range ends
  // match the member widths, 1 for the single bit of FlxChannel and 3 for the two bits of
  // SymbolType.
  ASSERT_EQ(3u, conversions.size()) << ::testing::PrintToString(lines);
  EXPECT_EQ("cc type=7 | precision=255 | flags=2 | range=0.0..1.0 | values=[0.0, 1.0] | refs=['A', 'B', 'n/a'] | "
            "unit='FlxChannel' | name='-'",
            conversions[1]);
  EXPECT_EQ("cc type=7 | precision=255 | flags=2 | range=0.0..3.0 | values=[0.0, 1.0, 2.0, 3.0] | "
            "refs=['Unknown', 'CAS', 'MTS', 'WUS', 'n/a'] | unit='SymbolType' | name='-'",
            conversions[2]);
}

// A FlexRay group keeps to the full channel byte, not just to the logger channel: a frame from
// channel A of the same logger channel has to be refused by a group set up for channel B.
TEST(BusLoggingLinFlexRay, MessagesOfAnotherClassOrChannelAreRefusedAndLeaveTheGroupUnchanged) {
  LogInstance manager("test", "bus");
  const LINTraceMessage lin = linFrame(1, 0x10, 10, 1, {1, 2});
  const LINTraceMessage linOtherChannel = linFrame(2, 0x10, 10, 1, {1, 2});
  // Channel byte 3 is channel B of logger channel 1; byte 2 its channel A.
  const FlexRayExtTraceMessage flexRay = flexRayRecord(qdpFlexRayHeader_t::FR_STATIC, 3, 0, 4, 0, 1, {0x1234});
  const FlexRayExtTraceMessage flexRayChannelA = flexRayRecord(qdpFlexRayHeader_t::FR_STATIC, 2, 0, 4, 0, 1, {0x1234});
  // This has the LIN frame's channel number, 1, so the LIN group can only refuse it for its class.
  const CANExtTraceMessage can(0, 1, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0, 0x10, nullptr);
  // The messages are held as plain pointers to the local objects above, which have to outlive the
  // list. The group is owned by the case, which makes the type movable only and calls for
  // push_back.
  struct RefusalCase {
    const char* name;
    std::unique_ptr<MDFMsgDGBlockBase_4_10> group;
    const MessageBase* accepted;
    std::vector<const MessageBase*> refused;
    const char* method;
  };
  std::vector<RefusalCase> cases;
  cases.push_back({"LIN frames",
                   std::make_unique<MDFMsgDGBlockBusLoggingLin_4_10>(lin, "Body",
                                                                     MDFMsgDGBlockBusLoggingLin_4_10::kFrames, &manager),
                   &lin, {&linOtherChannel, &can, &flexRay}, "MDFMsgDGBlockBusLoggingLin_4_10::addData"});
  cases.push_back({"FlexRay frames",
                   std::make_unique<MDFMsgDGBlockBusLoggingFlexRay_4_10>(
                       flexRay, "Body", MDFMsgDGBlockBusLoggingFlexRay_4_10::kFrames, &manager),
                   &flexRay, {&flexRayChannelA, &can, &lin}, "MDFMsgDGBlockBusLoggingFlexRay_4_10::addData"});
  for (RefusalCase& c : cases) {
    testsupport::LogCapture log;
    testsupport::TempDir dir;
    BusLogFile file(dir);
    // One record goes in first, so the checks below can tell a group left as it was from one that
    // was emptied.
    EXPECT_NE(0u, c.group->addData(*c.accepted, 10)) << c.name;
    const uint64_t size = c.group->getSize();
    for (const MessageBase* refused : c.refused) {
      // Lines from earlier calls are dropped here, so the count below belongs to this refusal
      // alone.
      log.take();
      EXPECT_EQ(0u, c.group->addData(*refused, 20)) << c.name;
      const std::vector<std::string> logged = log.take();
      ASSERT_EQ(1u, logged.size()) << c.name;
      EXPECT_NE(std::string::npos, logged[0].find(std::string(c.method) + "] Wrong trace message")) << logged[0];
    }
    // The size is compared after all three refusals, so a few bytes added by any one of them would
    // show.
    EXPECT_EQ(size, c.group->getSize()) << c.name;
    const std::vector<std::string> lines = file.close({c.group.get()});
    const std::vector<std::string> records = linesOf(lines, "busrec");
    ASSERT_EQ(1u, records.size()) << c.name << "\n" << ::testing::PrintToString(lines);
    // One text fits both cases, since LIN channel 1 and FlexRay channel byte 3 both stand for bus
    // channel 2, counted from one. The refused messages were offered with time 20.
    EXPECT_NE(std::string::npos, records[0].find("time=10 | BusChannel=2")) << records[0];
  }
}

// Each constructor logs the failed cast once and still leaves an object that can be used.
TEST(BusLoggingLinFlexRay, ASetUpFromAnotherClassIsLogged) {
  LogInstance manager("test", "bus");
  testsupport::LogCapture log;
  const CANExtTraceMessage can(0, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0, 0x10, nullptr);
  MDFMsgDGBlockBusLoggingLin_4_10 lin(can, "Body", MDFMsgDGBlockBusLoggingLin_4_10::kFrames, &manager);
  MDFMsgDGBlockBusLoggingFlexRay_4_10 flexRay(can, "Body", MDFMsgDGBlockBusLoggingFlexRay_4_10::kFrames, &manager);
  EXPECT_EQ(1u, log.count("MDFMsgDGBlockBusLoggingLin_4_10::setup] cannot cast message "));
  EXPECT_EQ(1u, log.count("MDFMsgDGBlockBusLoggingFlexRay_4_10::setup] cannot cast message "));
  // Both messages have the right class for their group and the same channel number, 0, as the CAN
  // message of the set-up. They are refused all the same, because a group whose set-up failed
  // takes no records.
  EXPECT_EQ(0u, lin.addData(linFrame(0, 1, 1, 1, {1}), 1));
  EXPECT_EQ(0u, flexRay.addData(flexRayRecord(16, 0, 0, 1, 0, 0, {}), 1));
  testsupport::TempDir dir;
  BusLogFile file(dir);
  const std::vector<std::string> lines = file.close({&lin, &flexRay});
  EXPECT_TRUE(linesOf(lines, "busrec").empty() && linesOf(lines, "error").empty()) << ::testing::PrintToString(lines);
  // Both groups are still written with their names and sources, so a failed set-up gives empty
  // groups in a readable file and not missing ones.
  EXPECT_EQ(2u, linesOf(lines, "busgroup").size()) << ::testing::PrintToString(lines);
}

} // namespace buslogtest

// CAN and CAN FD bus-logging groups: every frame fed in comes back from the independent reader
// with its channel, identifier, lengths, flags, payload and time stamp; the groups' names,
// sources, comments and channel trees follow the bus-logging convention; refused messages leave
// a group unchanged; streamed records and payloads read back across many data blocks.
#include "BusLoggingCanFile.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "common/LogInstance.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingCan_4_10.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace buslogtest {

// The length argument is the number of payload bytes, not a DLC code: twelve bytes go in as 12 and
// are expected back as DLC 9. The size is cast to one byte, so a payload has to stay below 256
// bytes. An empty vector passes length zero with a null pointer. The time given here is the
// message's own; a record carries the time handed to addData instead.
CANExtTraceMessage canFrame(uint64_t time, uint8_t channel, int32_t kind, uint8_t state, int32_t format, uint32_t id,
                            const std::vector<uint8_t>& data) {
  return CANExtTraceMessage(time, channel, kind, state, format, static_cast<uint8_t>(data.size()), id,
                            data.empty() ? nullptr : data.data());
}

// One frame with the text the reader must give for it. The channel is not part of a row, since all
// rows go into one group and a group takes frames of a single channel.
struct DataFrameCase {
  const char* name;
  int32_t kind;
  int32_t format;
  uint32_t id;
  std::vector<uint8_t> data;
  std::string expected;  // the members after the time stamp
};

// A classic record takes 24 bytes whatever the payload: 8 for the time stamp, 1 for the bus
// channel, 4 for the identifier, 1 each for DLC and DataLength, 8 data bytes and 1 byte of flags.
// Channel 2 appears in two forms, as CAN2 in the acquisition name, counted from zero, and as
// BusChannel=3, counted from one.
TEST(BusLoggingCan, DataFramesComeBackWithIdentifierLengthsPayloadAndTime) {
  const std::vector<DataFrameCase> cases = {
      {"three bytes", CAN_FRAME_RX, CAN_FORMAT_STANDARD, 0x123, {1, 2, 3},
       "BusChannel=3 | ID=291 | DLC=3 | DataLength=3 | DataBytes=010203 | IDE=0 | Dir=0(Rx)"},
      // The identifier keeps no flag bit; IDE tells a standard from an extended one.
      {"extended identifier", CAN_FRAME_RX, CAN_FORMAT_EXTENDED, 0x1ABCDEF0, counting(8, 0xA0),
       "BusChannel=3 | ID=448585456 | DLC=8 | DataLength=8 | DataBytes=a0a1a2a3a4a5a6a7 | IDE=1 | Dir=0(Rx)"},
      {"no data bytes", CAN_FRAME_RX, CAN_FORMAT_STANDARD, 0x7FF, {},
       "BusChannel=3 | ID=2047 | DLC=0 | DataLength=0 | DataBytes= | IDE=0 | Dir=0(Rx)"},
      {"transmitted frame", CAN_FRAME_TX, CAN_FORMAT_STANDARD, 0x10, {0xFF},
       "BusChannel=3 | ID=16 | DLC=1 | DataLength=1 | DataBytes=ff | IDE=0 | Dir=1(Tx)"},
      {"transmit request", CAN_FRAME_TXRQ, CAN_FORMAT_EXTENDED, 0x10, {0xFE},
       "BusChannel=3 | ID=16 | DLC=1 | DataLength=1 | DataBytes=fe | IDE=1 | Dir=2(TxRq)"},
      // A classic record holds 8 bytes: a longer frame keeps its first 8 and says so.
      {"longer than a classic frame", CAN_FRAME_RX, CAN_FORMAT_STANDARD, 0x55, counting(12, 1),
       "BusChannel=3 | ID=85 | DLC=9 | DataLength=8 | DataBytes=0102030405060708 | IDE=0 | Dir=0(Rx)"},
  };
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "can");
  // This message only sets the group up and fixes its channel. It is not recorded, so the expected
  // list holds the frames of the loop alone.
  const CANExtTraceMessage first = canFrame(0, 2, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, {});
  MDFMsgDGBlockBusLoggingCan_4_10 group(first, "Body", MDFMsgDGBlockBusLoggingCan_4_10::kDataFrames, &manager);
  std::vector<std::string> expected;
  // The step takes the last of the six times past 32 bits: 1000 + 5 * 1000000007 = 5000001035,
  // above 4294967295. A time stamp cut to four bytes would show in that record.
  uint64_t time = 1000;
  for (const DataFrameCase& c : cases) {
    const uint64_t sizeBefore = group.getSize();
    EXPECT_EQ(24u, group.addData(canFrame(0, 2, c.kind, 0, c.format, c.id, c.data), time)) << c.name;
    // The value returned by addData and the growth of getSize have to agree, as a caller may
    // follow the file size by either.
    EXPECT_EQ(sizeBefore + 24, group.getSize()) << c.name;
    expected.push_back("busrec group=CAN_DataFrame acq=CAN2 time=" + std::to_string(time) + " | " + c.expected);
    time += 1000000007ull;
  }
  // Whole vectors are compared, so a lost, doubled or reordered record fails the test as well as a
  // wrong member does.
  const std::vector<std::string> lines = file.close({&group});
  EXPECT_EQ(expected, linesOf(lines, "busrec")) << ::testing::PrintToString(lines);
}

// The record bytes themselves: DataBytes behind DataLength stay zero between frames with all
// eight bytes set, whatever the buffer held in their place, and every other member is written.
TEST(BusLoggingCan, DataBytesBehindTheLengthAreZeroInTheRecord) {
  LogInstance manager("test", "can");
  const CANExtTraceMessage first = canFrame(0, 2, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, {});
  MDFMsgDGBlockBusLoggingCan_4_10 group(first, "Body", MDFMsgDGBlockBusLoggingCan_4_10::kDataFrames, &manager);
  // The order matters: each short payload follows one with all eight bytes set. If the three-byte
  // frame left its tail untouched, five bytes of 0xFF could remain behind it, and the empty frame
  // could show 0xEE. The last payload is longer than the record's data field and must be cut to
  // eight bytes.
  const std::vector<std::vector<uint8_t>> payloads = {std::vector<uint8_t>(8, 0xFF), {0x11, 0x22, 0x33},
                                                      std::vector<uint8_t>(8, 0xEE), {}, counting(12, 0x40)};
  for (const auto& payload : payloads) {
    // Every byte of the time and of the identifier is different, so a swapped byte order or a
    // shifted member can't go unnoticed.
    group.addData(canFrame(0, 2, CAN_FRAME_TX, 0, CAN_FORMAT_EXTENDED, 0x1234567, payload), 0x0102030405060708ull);
  }
  // The group was built without a sink, so all five records are expected to be still in memory and
  // can be compared without a file or a reader.
  const std::vector<uint8_t> records = group.getRecords().buffered();
  // This has to stop the test on failure, because the loop below cuts 24-byte slices by iterator
  // and would run past the end of a shorter buffer.
  ASSERT_EQ(records.size(), 24 * payloads.size());
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    SCOPED_TRACE(i);
    const std::size_t stored = std::min<std::size_t>(payloads[i].size(), 8);
    // The time stamp 0x0102030405060708 and the identifier 0x01234567 lie with their lowest byte
    // first. Between them is the bus channel, 3 for channel 2. The identifier's top byte is plain
    // 0x01, with no mark for the extended format; that is found only in the flags byte at the end.
    std::vector<uint8_t> expected = {8, 7, 6, 5, 4, 3, 2, 1, 3, 0x67, 0x45, 0x23, 0x01};
    // Up to eight bytes the DLC code equals the length. The 9 fits only this test's twelve-byte
    // payload; another length above eight in the table would need its own code here.
    expected.push_back(static_cast<uint8_t>(payloads[i].size() <= 8 ? payloads[i].size() : 9));
    expected.push_back(static_cast<uint8_t>(stored));
    expected.insert(expected.end(), payloads[i].begin(), payloads[i].begin() + static_cast<std::ptrdiff_t>(stored));
    // Fifteen bytes come before the data field, so filling up to 23 gives the zeros expected
    // behind a short payload: five for the three-byte frame, eight for the empty one and none for
    // a full one.
    expected.resize(23, 0);
    // IDE is bit 0 and Dir the two bits above it, so an extended, transmitted frame gives 1 + 2 =
    // 3.
    expected.push_back(0x01 | 1 << 1);  // IDE, Dir Tx
    EXPECT_EQ(std::vector<uint8_t>(records.begin() + static_cast<std::ptrdiff_t>(24 * i),
                                   records.begin() + static_cast<std::ptrdiff_t>(24 * (i + 1))),
              expected);
  }
}

// An error record is 9 bytes, the time stamp and the bus channel. Both groups sit on channel 1, so
// when the CAN FD group returns 0 the reason is the frame's kind and not a foreign channel.
TEST(BusLoggingCan, ErrorFramesRecordTheBusChannelOnlyAndTheFdGroupSkipsThem) {
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "can");
  testsupport::LogCapture log;
  // The message carries time 5 and a nonzero state. Neither may reach the record, whose time is
  // the 77 passed to addData.
  const CANExtTraceMessage error = canFrame(5, 1, CAN_FRAME_ERROR, 0x03, CAN_FORMAT_STANDARD, 0, {});
  const CANExtTraceMessage fd = canFrame(6, 1, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 0x20, counting(12, 0));
  MDFMsgDGBlockBusLoggingCan_4_10 errors(error, "Body", MDFMsgDGBlockBusLoggingCan_4_10::kErrorFrames, &manager);
  MDFMsgDGBlockBusLoggingCanFD_4_10 frames(fd, "Body", &manager);
  EXPECT_EQ(9u, errors.addData(error, 77));
  EXPECT_EQ(0u, frames.addData(error, 77));
  // Skipping an error frame is normal for the CAN FD group and must stay silent. A message of
  // another channel or class also returns 0 but logs an error naming addData, so the log is what
  // tells the two outcomes apart.
  EXPECT_FALSE(log.contains("addData")) << ::testing::PrintToString(log.lines());

  const std::vector<std::string> lines = file.close({&errors, &frames});
  EXPECT_EQ(std::vector<std::string>{"busrec group=CAN_ErrorFrame acq=CAN1 time=77 | BusChannel=2"},
            linesOf(lines, "busrec"))
      << ::testing::PrintToString(lines);
  // The channel group lines are expected in the order in which the groups were passed to close:
  // error frames first, then CAN FD. The second group took no record and is still written, with a
  // cycle count of zero.
  const std::vector<std::string> groups = linesOf(lines, "cg ");
  ASSERT_EQ(2u, groups.size()) << ::testing::PrintToString(lines);
  EXPECT_EQ("9", fieldsOf(groups[0])["data_bytes"]);
  EXPECT_EQ("1", fieldsOf(groups[0])["cycles"]);
  EXPECT_EQ("0", fieldsOf(groups[1])["cycles"]);
}

// One channel and network name with the group line expected for them. The flag picks the group
// class as well as the format of the message that sets the group up.
struct GroupCase {
  const char* name;
  bool fd;
  uint8_t channel;
  std::string network;
  std::string expected;
};

// One channel number gives three texts. Channel 9 becomes CAN9 in the acquisition name, counted
// from zero, then CAN #10 in the source and channel=10 in the comment, both counted from one. The
// source pads to two digits, as in #01. CAN FD changes the prefix to CANFD but keeps the group
// name and the bus number of classic CAN.
TEST(BusLoggingCan, GroupNamesSourcesAndCommentsFollowTheChannel) {
  const std::vector<GroupCase> cases = {
      {"first channel", false, 0, "Body", "busgroup group=CAN_DataFrame acq=CAN0 source=CAN #01 bus=2 network=Body channel=1"},
      {"tenth channel", false, 9, "Body", "busgroup group=CAN_DataFrame acq=CAN9 source=CAN #10 bus=2 network=Body channel=10"},
      {"CAN FD", true, 0, "Chassis", "busgroup group=CAN_DataFrame acq=CANFD0 source=CANFD #01 bus=2 network=Chassis channel=1"},
      // The comment stays well-formed: the reader's XML parser gives the name back unchanged.
      {"network name with XML characters", false, 3, "Body & <\"Chassis'>",
       "busgroup group=CAN_DataFrame acq=CAN3 source=CAN #04 bus=2 network=Body & <\"Chassis'> channel=4"},
  };
  for (const GroupCase& c : cases) {
    testsupport::TempDir dir;
    BusLogFile file(dir);
    LogInstance manager("test", "can");
    const CANExtTraceMessage first =
        canFrame(0, c.channel, CAN_FRAME_RX, 0, c.fd ? CAN_FORMAT_FD_STD : CAN_FORMAT_STANDARD, 1, {});
    // Both classes are held by their common base, so one set of checks serves them. The test keeps
    // ownership, and close only gets a plain pointer.
    std::unique_ptr<MDFMsgDGBlockBase_4_10> group;
    if (c.fd) {
      group = std::make_unique<MDFMsgDGBlockBusLoggingCanFD_4_10>(first, c.network, &manager);
    } else {
      group = std::make_unique<MDFMsgDGBlockBusLoggingCan_4_10>(first, c.network,
                                                                MDFMsgDGBlockBusLoggingCan_4_10::kDataFrames, &manager);
    }
    const std::vector<std::string> lines = file.close({group.get()});
    EXPECT_EQ(std::vector<std::string>{c.expected}, linesOf(lines, "busgroup")) << c.name << "\n"
                                                                                << ::testing::PrintToString(lines);
    const std::vector<std::string> groups = linesOf(lines, "cg ");
    ASSERT_EQ(1u, groups.size()) << c.name;
    std::map<std::string, std::string> cg = fieldsOf(groups[0]);
    EXPECT_EQ("1", cg["record_id"]) << c.name;
    EXPECT_EQ("6", cg["flags"]) << c.name;
    // 46 is the character code of the point that joins group and member names, as in
    // CAN_DataFrame.ID.
    EXPECT_EQ("46", cg["separator"]) << c.name;
    // The record size is the same for both classes, though for different reasons: classic keeps
    // eight data bytes in the record, while CAN FD keeps an eight-byte reference to a payload
    // stored elsewhere.
    EXPECT_EQ("24", cg["data_bytes"]) << c.name;
  }
}

TEST(BusLoggingCan, ChannelTreesFollowTheRecordLayouts) {
  // Flags: 1024 bus event, 1088 bus event and discrete value. Time channel first, then the
  // frame channel (a byte array over the record behind the time stamp) and its members.
  const std::string timeRow = "'time axis' type=2 data_type=0 at=0.0 bits=64 flags=0 data=-\n";
  // Positions are written as byte and bit. The frame channel spans 128 bits from byte 8, which
  // ends at byte 24, the record size. The payload has a fixed place of eight bytes, and its data
  // link leads to another channel, which gives the number of valid bytes.
  const std::string classic =
      timeRow +
      "'CAN_DataFrame' type=0 data_type=10 at=8.0 bits=128 flags=1024 data=-\n"
      "'CAN_DataFrame.BusChannel' type=0 data_type=0 at=8.0 bits=8 flags=1088 data=-\n"
      "'CAN_DataFrame.ID' type=0 data_type=0 at=9.0 bits=32 flags=1088 data=-\n"
      "'CAN_DataFrame.DLC' type=0 data_type=0 at=13.0 bits=8 flags=1088 data=-\n"
      "'CAN_DataFrame.DataLength' type=0 data_type=0 at=14.0 bits=8 flags=1088 data=-\n"
      "'CAN_DataFrame.DataBytes' type=5 data_type=10 at=15.0 bits=64 flags=1088 data=CN\n"
      "'CAN_DataFrame.IDE' type=0 data_type=0 at=23.0 bits=1 flags=1088 data=-\n"
      "'CAN_DataFrame.Dir' type=0 data_type=0 at=23.1 bits=2 flags=1088 data=-\n";
  // Here the flags byte moves ahead of the payload, to byte 15, and also holds EDL, BRS and ESI.
  // DataBytes at byte 16 is a 64-bit reference into an SD block, so payloads of up to 64 bytes
  // leave the record length fixed.
  const std::string fd =
      timeRow +
      "'CAN_DataFrame' type=0 data_type=10 at=8.0 bits=128 flags=1024 data=-\n"
      "'CAN_DataFrame.BusChannel' type=0 data_type=0 at=8.0 bits=8 flags=1088 data=-\n"
      "'CAN_DataFrame.ID' type=0 data_type=0 at=9.0 bits=32 flags=1088 data=-\n"
      "'CAN_DataFrame.DLC' type=0 data_type=0 at=13.0 bits=8 flags=1088 data=-\n"
      "'CAN_DataFrame.DataLength' type=0 data_type=0 at=14.0 bits=8 flags=1088 data=-\n"
      "'CAN_DataFrame.IDE' type=0 data_type=0 at=15.0 bits=1 flags=1088 data=-\n"
      "'CAN_DataFrame.Dir' type=0 data_type=0 at=15.1 bits=2 flags=1088 data=-\n"
      "'CAN_DataFrame.EDL' type=0 data_type=0 at=15.3 bits=1 flags=1088 data=-\n"
      "'CAN_DataFrame.BRS' type=0 data_type=0 at=15.4 bits=1 flags=1088 data=-\n"
      "'CAN_DataFrame.ESI' type=0 data_type=0 at=15.5 bits=1 flags=1088 data=-\n"
      "'CAN_DataFrame.DataBytes' type=1 data_type=10 at=16.0 bits=64 flags=1088 data=##SD\n";
  const std::string errors = timeRow +
                             "'CAN_ErrorFrame' type=0 data_type=10 at=8.0 bits=8 flags=1024 data=-\n"
                             "'CAN_ErrorFrame.BusChannel' type=0 data_type=0 at=8.0 bits=8 flags=1088 data=-\n";
  LogInstance manager("test", "can");
  // One CAN FD message sets up all three groups, the classic and the error group included: the
  // channel tree depends on the class and kind of the group, not on the format of the message.
  const CANExtTraceMessage message = canFrame(0, 0, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 1, {});
  // The unique_ptr makes this type movable but not copyable. That is why the cases are added one
  // by one with push_back: a braced vector initializer would have to copy its elements.
  struct TreeCase {
    const char* name;
    std::unique_ptr<MDFMsgDGBlockBase_4_10> group;
    std::string expected;
  };
  std::vector<TreeCase> cases;
  cases.push_back({"data frames",
                   std::make_unique<MDFMsgDGBlockBusLoggingCan_4_10>(
                       message, "Body", MDFMsgDGBlockBusLoggingCan_4_10::kDataFrames, &manager),
                   classic});
  cases.push_back({"error frames",
                   std::make_unique<MDFMsgDGBlockBusLoggingCan_4_10>(
                       message, "Body", MDFMsgDGBlockBusLoggingCan_4_10::kErrorFrames, &manager),
                   errors});
  cases.push_back({"CAN FD frames", std::make_unique<MDFMsgDGBlockBusLoggingCanFD_4_10>(message, "Body", &manager), fd});
  for (TreeCase& c : cases) {
    testsupport::TempDir dir;
    BusLogFile file(dir);
    // No record is added before closing, so the tree has to be complete from the set-up alone.
    const std::vector<std::string> lines = file.close({c.group.get()});
    EXPECT_EQ(c.expected, describe(channelRows(lines))) << c.name << "\n" << ::testing::PrintToString(lines);
  }
}

// One CAN FD frame and its expected text. The expected growth is 24 bytes for the record plus the
// payload length, for example 24 + 33 = 57.
struct FdCase {
  const char* name;
  int32_t kind;
  uint8_t state;
  int32_t format;
  uint32_t id;
  std::vector<uint8_t> data;
  uint64_t added;
  std::string expected;
};

// The DLC is the smallest code whose length holds the payload, while DataLength keeps the real
// count: 33 bytes give code 14, which stands for 48 bytes, and DataLength=33. The state bits for
// BRS and ESI are tested in separate rows, so swapping the two flags would fail.
TEST(BusLoggingCanFD, FramesComeBackWithPayloadFlagsAndTime) {
  const std::string noFlags = "IDE=0 | Dir=0(Rx) | EDL=1 | BRS=0 | ESI=0";
  const std::vector<FdCase> cases = {
      {"twelve bytes", CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 0x100, counting(12, 0x10), 36,
       "BusChannel=1 | ID=256 | DLC=9 | DataLength=12 | " + noFlags + " | DataBytes=101112131415161718191a1b"},
      {"sixty-four bytes", CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 0x101, counting(64, 0x40), 88,
       "BusChannel=1 | ID=257 | DLC=15 | DataLength=64 | " + noFlags + " | DataBytes=" +
           "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f"
           "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f"},
      {"no data bytes", CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 0x102, {}, 24,
       "BusChannel=1 | ID=258 | DLC=0 | DataLength=0 | " + noFlags + " | DataBytes="},
      {"length between two codes", CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 0x103, counting(33, 0), 57,
       "BusChannel=1 | ID=259 | DLC=14 | DataLength=33 | " + noFlags +
           " | DataBytes=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20"},
      {"transmitted, extended, bit rate switch", CAN_FRAME_TX, CAN_STATE_BRS, CAN_FORMAT_FD_EXT, 0x18DAF110,
       {0xAA}, 25,
       "BusChannel=1 | ID=417001744 | DLC=1 | DataLength=1 | IDE=1 | Dir=1(Tx) | EDL=1 | BRS=1 | ESI=0 | DataBytes=aa"},
      {"transmit request", CAN_FRAME_TXRQ, 0, CAN_FORMAT_FD_STD, 0x7F0, {0xBB}, 25,
       "BusChannel=1 | ID=2032 | DLC=1 | DataLength=1 | IDE=0 | Dir=2(TxRq) | EDL=1 | BRS=0 | ESI=0 | DataBytes=bb"},
      {"error state indicator", CAN_FRAME_RX, CAN_STATE_ESI, CAN_FORMAT_FD_STD, 0x7FF, {1, 2}, 26,
       "BusChannel=1 | ID=2047 | DLC=2 | DataLength=2 | IDE=0 | Dir=0(Rx) | EDL=1 | BRS=0 | ESI=1 | DataBytes=0102"},
  };
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "canfd");
  const CANExtTraceMessage first = canFrame(0, 0, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 1, {});
  MDFMsgDGBlockBusLoggingCanFD_4_10 group(first, "Body", &manager);
  std::vector<std::string> expected;
  uint64_t time = 0;
  for (const FdCase& c : cases) {
    const uint64_t sizeBefore = group.getSize();
    EXPECT_EQ(c.added, group.addData(canFrame(0, 0, c.kind, c.state, c.format, c.id, c.data), time)) << c.name;
    EXPECT_EQ(sizeBefore + c.added, group.getSize()) << c.name;
    expected.push_back("busrec group=CAN_DataFrame acq=CANFD0 time=" + std::to_string(time) + " | " + c.expected);
    // The times are 0, 1, 4, 13 and so on, times 2^32. Their lower four bytes are all zero, so a
    // time stamp cut to 32 bits would read back as 0 in each record.
    time = time * 3 + 0x100000000ull;
  }
  const std::vector<std::string> lines = file.close({&group});
  EXPECT_EQ(expected, linesOf(lines, "busrec")) << ::testing::PrintToString(lines);
}

// The two refused messages each differ in one respect: the CAN frame has the right class but
// channel 5, and the LIN message has the right channel, 4, but another class. The accepted message
// is in CAN FD format, and the classic group has to take it too.
TEST(BusLoggingCan, MessagesOfAnotherChannelOrClassAreRefusedAndLeaveTheGroupUnchanged) {
  LogInstance manager("test", "can");
  const CANExtTraceMessage first = canFrame(0, 4, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 1, {1});
  const CANExtTraceMessage otherChannel = canFrame(0, 5, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 1, {1});
  const uint8_t linBytes[] = {1, 2, 3};
  const LINTraceMessage lin(0, 4, 0, 52, 100, 13, 1, 20, 0x3C, linBytes, sizeof linBytes);
  struct RefusalCase {
    const char* name;
    std::unique_ptr<MDFMsgDGBlockBase_4_10> group;
    const char* method;
  };
  std::vector<RefusalCase> cases;
  cases.push_back({"data frames",
                   std::make_unique<MDFMsgDGBlockBusLoggingCan_4_10>(
                       first, "Body", MDFMsgDGBlockBusLoggingCan_4_10::kDataFrames, &manager),
                   "MDFMsgDGBlockBusLoggingCan_4_10::addData"});
  cases.push_back({"CAN FD frames", std::make_unique<MDFMsgDGBlockBusLoggingCanFD_4_10>(first, "Body", &manager),
                   "MDFMsgDGBlockBusLoggingCanFD_4_10::addData"});
  for (RefusalCase& c : cases) {
    testsupport::LogCapture log;
    testsupport::TempDir dir;
    BusLogFile file(dir);
    EXPECT_NE(0u, c.group->addData(first, 10)) << c.name;
    const uint64_t size = c.group->getSize();
    for (const MessageBase* refused : std::vector<const MessageBase*>{&otherChannel, &lin}) {
      // Taking the lines here drops what earlier calls logged, so the next take holds the output
      // of this one addData call.
      log.take();
      EXPECT_EQ(0u, c.group->addData(*refused, 20)) << c.name;
      const std::vector<std::string> logged = log.take();
      // The count must hold before logged[0] is read. It also fixes that a refusal logs exactly
      // one line, under the two names given to the log instance.
      ASSERT_EQ(1u, logged.size()) << c.name;
      EXPECT_NE(std::string::npos, logged[0].find(std::string(c.method) + "] Wrong trace message")) << logged[0];
      EXPECT_NE(std::string::npos, logged[0].find("[ERROR][test][can]")) << logged[0];
    }
    EXPECT_EQ(size, c.group->getSize()) << c.name;
    const std::vector<std::string> lines = file.close({c.group.get()});
    const std::vector<std::string> records = linesOf(lines, "busrec");
    ASSERT_EQ(1u, records.size()) << c.name << "\n" << ::testing::PrintToString(lines);
    // BusChannel=5 is channel 4 counted from one. The refused messages were offered with time 20,
    // so the time of 10 shows that the record left is the accepted one.
    EXPECT_NE(std::string::npos, records[0].find("time=10 | BusChannel=5")) << records[0];
  }
}

// The constructor reports the wrong class through the log and still yields an object. That object
// must refuse even a proper CAN frame on channel 0, the channel of the LIN message, and must still
// close into a file without records that reads back with no error or status line.
TEST(BusLoggingCan, ASetUpFromAnotherClassIsLoggedAndTheGroupTakesNoRecords) {
  LogInstance manager("test", "can");
  testsupport::LogCapture log;
  const uint8_t linBytes[] = {1, 2};
  const LINTraceMessage lin(0, 0, 0, 52, 100, 13, 1, 20, 0x11, linBytes, sizeof linBytes);
  MDFMsgDGBlockBusLoggingCan_4_10 group(lin, "Body", MDFMsgDGBlockBusLoggingCan_4_10::kDataFrames, &manager);
  EXPECT_EQ(1u, log.count("MDFMsgDGBlockBusLoggingCan_4_10::setup] cannot cast message ")) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(0u, group.addData(canFrame(0, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, {1}), 5));
  testsupport::TempDir dir;
  BusLogFile file(dir);
  const std::vector<std::string> lines = file.close({&group});
  EXPECT_TRUE(linesOf(lines, "busrec").empty()) << ::testing::PrintToString(lines);
  EXPECT_TRUE(linesOf(lines, "status").empty() && linesOf(lines, "error").empty()) << ::testing::PrintToString(lines);
}

TEST(BusLoggingCanFD, StreamedRecordsAndPayloadsReadBackAcrossManyDataBlocks) {
  // Small blocks, so records and payload values go to the file in many blocks as they come.
  testsupport::TempDir dir;
  BusLogFile file(dir);
  LogInstance manager("test", "canfd");
  const CANExtTraceMessage first = canFrame(0, 1, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 1, {});
  // With a sink and a small block size the group writes while frames are being added, so records
  // and payloads reach the file as two separate runs of blocks.
  MDFMsgDGBlockBusLoggingCanFD_4_10 group(first, "Body", &manager, file.sink(), 100);
  std::vector<std::string> expected;
  // Lengths with their DLC codes.
  const uint8_t lengths[] = {0, 1, 7, 8, 12, 16, 20, 24, 32, 48, 64};
  const uint8_t codes[] = {0, 1, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (uint32_t i = 0; i < 300; ++i) {
    // The two tables are parallel and must keep the same length and order; sizeof counts elements
    // because each is one byte. As 7 and 11 share no factor, eleven frames in a row visit each
    // length once, in the mixed order 0, 24, 8, 64, 20, 7, 48, 16, 1, 32, 12.
    const uint8_t length = lengths[(i * 7) % sizeof lengths];
    const uint8_t code = codes[(i * 7) % sizeof codes];
    // The start value wraps at 256, so neighbouring frames hold different bytes, and a payload
    // reference that is off by one value shows up.
    const std::vector<uint8_t> data = counting(length, static_cast<uint8_t>(i));
    ASSERT_EQ(24u + length, group.addData(canFrame(0, 1, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, i, data), 1000ull * i));
    const std::string hex = hexOf(data);
    expected.push_back("busrec group=CAN_DataFrame acq=CANFD1 time=" + std::to_string(1000ull * i) +
                       " | BusChannel=2 | ID=" + std::to_string(i) + " | DLC=" +
                       std::to_string(code) +
                       " | DataLength=" + std::to_string(length) +
                       " | IDE=0 | Dir=0(Rx) | EDL=1 | BRS=0 | ESI=0 | DataBytes=" + hex);
  }
  // Blocks are written inside addData, so a write error would already have happened by now and is
  // asked for before the file is closed.
  EXPECT_FALSE(group.hasDataWriteFailed());
  // The records come to 300 * 24 = 7200 bytes and the payloads to 6296. Asking for more than ten
  // blocks of each shows that both were really split, without tying the test to the exact number
  // that fits a block.
  EXPECT_GT(group.getRecords().writtenBlockCount(), 10u);
  EXPECT_GT(group.getDataBytesChannel()->getSignalData().writtenBlockCount(), 10u);
  const std::vector<std::string> lines = file.close({&group});
  EXPECT_EQ(expected, linesOf(lines, "busrec")) << ::testing::PrintToString(linesOf(lines, "error"));
  const std::vector<std::string> groups = linesOf(lines, "dg ");
  ASSERT_EQ(1u, groups.size());
  // DL is the block type that lists several data blocks, so the group's data link must lead to a
  // list and not to a single block. If the field were absent, the map would give an empty text and
  // the comparison would fail without an exception.
  EXPECT_EQ("##DL", fieldsOf(groups[0])["data"].substr(0, 4));
}

} // namespace buslogtest

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "MostRecordPayloads.h"
#include "RecordColumnCases.h"
#include "messages/core/MessageIds.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/most/MOST25TraceControlMessage.h"

// A named namespace: the test program builds in unity mode beside the other files' helpers.
namespace mostcolumns_test {

using columncases::Columns;
using columncases::expectColumns;
using mostrecords::Bytes;
using mostrecords::kPreTerminated;
using mostrecords::kWholeFrame;
using mostrecords::PacketFields;
using mostrecords::RingStatusFields;

const PacketFields kControlFields{0x0123, 0x0B, 0x0C, 0x0456};
const PacketFields kDataFields{0xABCD, 0x01, 0xFF, 0x1234};
const PacketFields kCutFields{0x0102, 0x03, 0x04, 0x0506};
const RingStatusFields kRing{0x0001, 0x0203, 0x04, 0x05, 0x0006, 0x00000007};

TEST(MostColumnsTest, Most150Packets) {
  expectColumns({
      {"control frame", MSGID_MOST150,
       mostrecords::most150Control(0, kWholeFrame, 0x0A, kControlFields, {0x01, 0xA2, 0xFF}, 0xBEEF, 0x0D),
       Columns{{"MOSTType", "Control"},
               {"Prio", "0A"},
               {"Source", "0456"},
               {"Target", "0123"},
               {"PreAck", "0B"},
               {"PacketNum", "0C"},
               {"CRC", "BEEF"},
               {"CACK", "0D"},
               {"Data", "01 a2 ff"}}},
      {"pre-terminated control frame is flagged and has no CRC and CACK", MSGID_MOST150,
       mostrecords::most150Control(0, kPreTerminated, 0x0A, kControlFields, {0x11, 0x22}, 0, 0),
       Columns{{"Flags", "PRE-TERMINATED"},
               {"MOSTType", "Control"},
               {"Prio", "0A"},
               {"Source", "0456"},
               {"Target", "0123"},
               {"PreAck", "0B"},
               {"PacketNum", "0C"},
               {"Data", "11 22"}}},
      {"locked and lit ring is no pre-termination", MSGID_MOST150,
       mostrecords::most150Control(3, kWholeFrame, 0x0A, kControlFields, {0x01}, 0x0001, 0x02),
       Columns{{"MOSTType", "Control"},
               {"Prio", "0A"},
               {"Source", "0456"},
               {"Target", "0123"},
               {"PreAck", "0B"},
               {"PacketNum", "0C"},
               {"CRC", "0001"},
               {"CACK", "02"},
               {"Data", "01"}}},
      {"packet data", MSGID_MOST150, mostrecords::most150Data(1, kWholeFrame, kDataFields, {1, 2, 3}, 0xFFFF, 0x10),
       Columns{{"MOSTType", "MDP"},
               {"Source", "1234"},
               {"Target", "ABCD"},
               {"PreAck", "01"},
               {"PacketNum", "FF"},
               {"CRC", "FFFF"},
               {"CACK", "10"},
               {"Data", "01 02 03"}}},
      {"packet data without bytes", MSGID_MOST150, mostrecords::most150Data(0, kWholeFrame, kDataFields, {}, 0, 0),
       Columns{{"MOSTType", "MDP"},
               {"Source", "1234"},
               {"Target", "ABCD"},
               {"PreAck", "01"},
               {"PacketNum", "FF"},
               {"CRC", "0000"},
               {"CACK", "00"},
               {"Data", ""}}},
      {"pre-terminated packet data", MSGID_MOST150,
       mostrecords::most150Data(0, kPreTerminated, kDataFields, {0x0F, 0xF0}, 0, 0),
       Columns{{"Flags", "PRE-TERMINATED"},
               {"MOSTType", "MDP"},
               {"Source", "1234"},
               {"Target", "ABCD"},
               {"PreAck", "01"},
               {"PacketNum", "FF"},
               {"Data", "0f f0"}}},
      {"Ethernet packet with a short CRC", MSGID_MOST150,
       mostrecords::most150Ethernet(kWholeFrame, 0x123456789ABCULL, 0x7E, {1, 2, 3}, 0xAB, 0x01),
       Columns{{"MOSTType", "MEP"},
               {"Target", "12:34:56:78:9a:bc"},
               {"PreAck", "7E"},
               {"CRC", "00AB"},
               {"CACK", "01"},
               {"Data", "01 02 03"}}},
      {"Ethernet packet with an eight-digit CRC", MSGID_MOST150,
       mostrecords::most150Ethernet(kWholeFrame, 0x000000000001ULL, 0x00, {}, 0xDEADBEEF, 0xFF),
       Columns{{"MOSTType", "MEP"},
               {"Target", "00:00:00:00:00:01"},
               {"PreAck", "00"},
               {"CRC", "DEADBEEF"},
               {"CACK", "FF"},
               {"Data", ""}}},
      {"pre-terminated Ethernet packet", MSGID_MOST150,
       mostrecords::most150Ethernet(kPreTerminated, 0x123456789ABCULL, 0x7E, {0x01}, 0, 0),
       Columns{{"Flags", "PRE-TERMINATED"},
               {"MOSTType", "MEP"},
               {"Target", "12:34:56:78:9a:bc"},
               {"PreAck", "7E"},
               {"Data", "01"}}},
      {"cut packet data with its CRC", MSGID_MOST150,
       mostrecords::most150CutData(kCutFields, 2, {0xAA, 0xBB}, {0xCA, 0xFE}),
       Columns{{"MOSTType", "MDP cut message"},
               {"Source", "0506"},
               {"Target", "0102"},
               {"PreAck", "03"},
               {"PacketNum", "04"},
               {"CRC", "CAFE"},
               {"Data", "aa bb"},
               {"Number discarded bytes", "1"}}},
      {"cut packet data without its CRC", MSGID_MOST150, mostrecords::most150CutData(kCutFields, 5, {0xAA, 0xBB}, {}),
       Columns{{"MOSTType", "MDP cut message"},
               {"Source", "0506"},
               {"Target", "0102"},
               {"PreAck", "03"},
               {"PacketNum", "04"},
               {"Data", "aa bb"},
               {"Number discarded bytes", "6"}}},
      {"cut Ethernet packet with PreAck and CRC", MSGID_MOST150,
       mostrecords::most150CutEthernet(0x123456789ABCULL, 3, {0x42, 0x01, 0x02, 0x03, 0x0B, 0xAD}),
       Columns{{"MOSTType", "MEP cut message"},
               {"Target", "12:34:56:78:9a:bc"},
               {"PreAck", "42"},
               {"CRC", "0BAD"},
               {"Data", "01 02 03"},
               {"Number discarded bytes", "1"}}},
      {"cut Ethernet packet ending after its address", MSGID_MOST150,
       mostrecords::most150CutEthernet(0x123456789ABCULL, 4, {}),
       Columns{{"MOSTType", "MEP cut message"},
               {"Target", "12:34:56:78:9a:bc"},
               {"Data", ""},
               {"Number discarded bytes", "10"}}},
  });
}

TEST(MostColumnsTest, Most150StreamAllocationAndStatus) {
  RingStatusFields wideTs = kRing;
  wideTs.ts = 0x12345678;
  expectColumns({
      {"stream without channels is not shown", MSGID_MOST150, mostrecords::most150Stream({}, {0x01, 0x02}),
       std::nullopt},
      {"stream of two channels", MSGID_MOST150, mostrecords::most150Stream({{0x101, 4}, {0x005, 2}}, {1, 2, 3}),
       Columns{{"MOSTType", "STREAM"},
               {"Allocated channels", "[Label: 101, Width: 4] [Label: 05, Width: 2]"},
               {"Data", "01 02 03"}}},
      {"stream channel without data bytes", MSGID_MOST150, mostrecords::most150Stream({{0x1FF, 127}}, {}),
       Columns{{"MOSTType", "STREAM"}, {"Allocated channels", "[Label: 1FF, Width: 127]"}, {"Data", ""}}},
      {"channel allocation", MSGID_MOST150, mostrecords::most150Allocation(0x0C, 0x0174, 0x0004, 0x0101),
       Columns{{"MOSTType", "STREAM Alloc"},
               {"AllocState", "0C"},
               {"freeBytes", "174"},
               {"channelWidth", "04"},
               {"channelLabel", "101"}}},
      {"lit ring without lock", MSGID_MOST150, mostrecords::most150Status(2, kRing),
       Columns{{"MOSTType", "Status"},
               {"MPR", "0001"},
               {"MDC", "0203"},
               {"status1", "04"},
               {"status2", "05"},
               {"nodePos", "0006"},
               {"ts", "0007"},
               {"Light", "On"},
               {"Ring", "Unlock"}}},
      {"dark locked ring, wide ts", MSGID_MOST150, mostrecords::most150Status(1, wideTs),
       Columns{{"MOSTType", "Status"},
               {"MPR", "0001"},
               {"MDC", "0203"},
               {"status1", "04"},
               {"status2", "05"},
               {"nodePos", "0006"},
               {"ts", "12345678"},
               {"Light", "Off"},
               {"Ring", "Lock"}}},
  });
}

TEST(MostColumnsTest, Most25Records) {
  expectColumns({
      {"control frame with function address and payload", MSGID_MOST25,
       mostrecords::most25Control(0, 0x0101, 0x0202, {0x52, 0x01, 0x10, 0x0C, 0x35, 0xAA}),
       Columns{{"Source", "0101"},
               {"Target", "0202"},
               {"MOSTType", "Control"},
               {"FktBlk", "82"},
               {"InstID", "1"},
               {"FktID", "16"},
               {"OptType", "12"},
               {"AMS", "3"},
               {"DLC", "1"},
               {"Data", "aa"}}},
      {"control frame shorter than a function address", MSGID_MOST25,
       mostrecords::most25Control(0, 0x0101, 0x0202, {0x52, 0x01}),
       Columns{{"Source", "0101"},
               {"Target", "0202"},
               {"MOSTType", "Control"},
               {"FktBlk", "82"},
               {"InstID", "1"},
               {"FktID", "0"},
               {"OptType", "0"},
               {"AMS", "0"},
               {"DLC", "-3"},
               {"Data", ""}}},
      {"control frame of a message type", MSGID_MOST25,
       mostrecords::most25Control(2, 0xFFFF, 0x0001, {0x52, 0x01, 0x10}),
       Columns{{"Source", "FFFF"}, {"Target", "0001"}, {"MOSTType", "2"}, {"Data", "52 01 10"}}},
      {"control frame of message type 200 without bytes", MSGID_MOST25, mostrecords::most25Control(200, 1, 2, {}),
       Columns{{"Source", "0001"}, {"Target", "0002"}, {"MOSTType", "200"}, {"Data", ""}}},
      {"asynchronous data", MSGID_MOST25, mostrecords::most25Data(0x1234, 0xABCD, {0x10, 0x20, 0x30}),
       Columns{{"MOSTType", "MDP"}, {"Source", "1234"}, {"Target", "ABCD"}, {"Data", "10 20 30"}}},
      {"cut asynchronous data", MSGID_MOST25, mostrecords::most25CutData(0x0C0D, 0x0A0B, 40, {0xEE, 0xFF}),
       Columns{{"MOSTType", "MDP cut message"},
               {"Source", "0C0D"},
               {"Target", "0A0B"},
               {"Data", "ee ff"},
               {"Number discarded bytes", "11"}}},
      {"lit ring without lock", MSGID_MOST25, mostrecords::most25Status(200, 12, 2),
       Columns{{"MOSTType", "Status"}, {"Light", "on"}, {"Ring", "unlock"}, {"SBC", "12"}, {"MPR", "200"}}},
      {"dark locked ring", MSGID_MOST25, mostrecords::most25Status(0, 0, 1),
       Columns{{"MOSTType", "Status"}, {"Light", "off"}, {"Ring", "lock"}, {"SBC", "0"}, {"MPR", "0"}}},
  });
}

// The flag comes right after the pass's common columns.
TEST(MostColumnsTest, FlagFollowsTheCommonColumns) {
  auto message = linecases::decode(
      msgtest::buildRecord(MSGID_MOST150, linecases::kStamp,
                           mostrecords::most150Ethernet(kPreTerminated, 0x123456789ABCULL, 0x7E, {0x01}, 0, 0)));
  const std::optional<Columns> columns = columncases::columnsOf(*message);
  ASSERT_TRUE(columns.has_value());
  ASSERT_GE(columns->size(), 4U);
  EXPECT_EQ((*columns)[0].first, "MsgId");
  EXPECT_EQ((*columns)[0].second, "16");
  EXPECT_EQ((*columns)[2], (std::pair<std::string, std::string>{"TimeStamp", columncases::kStampColumn}));
  EXPECT_EQ((*columns)[3], (std::pair<std::string, std::string>{"Flags", "PRE-TERMINATED"}));
}

// Kinds the factory refuses, given to a control message by its setter, and kinds whose fields the
// message does not have: no list.
TEST(MostColumnsTest, KindsWithoutColumnsGiveNoList) {
  auto decoded150 = [](uint8_t kind) {
    auto message = linecases::decode(
        msgtest::buildRecord(MSGID_MOST150, linecases::kStamp,
                             mostrecords::most150Control(0, kWholeFrame, 1, kControlFields, {0x01}, 0x0001, 0x01)));
    dynamic_cast<MOST150TraceControlMessage&>(*message).setMostMessageType(kind);
    return message;
  };
  auto decoded25 = [](uint8_t kind) {
    auto message = linecases::decode(
        msgtest::buildRecord(MSGID_MOST25, linecases::kStamp, mostrecords::most25Control(5, 1, 2, {0x01})));
    dynamic_cast<MOST25TraceControlMessage&>(*message).setMostMessageType(kind);
    return message;
  };
  struct Case {
    const char* name;
    std::unique_ptr<MessageBase> message;
  };
  Case cases[] = {
      {"MOST150 kind 4", decoded150(4)},
      {"MOST150 kind 5", decoded150(5)},
      {"MOST150 status kind on a control message", decoded150(240)},
      {"MOST25 kind 2", decoded25(2)},
      {"MOST25 packet data kind on a control message", decoded25(1)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(columncases::columnsOf(*c.message).has_value()) << c.name;
  }
}

}  // namespace mostcolumns_test

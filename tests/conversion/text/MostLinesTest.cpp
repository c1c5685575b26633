/*
 * Builds raw MOST150 and MOST25 payloads with the mostrecords helpers and pins the exact text line
 * that each one must produce. Four of the tests hand expectLines a table of rows holding a case
 * name, the message ID, the payload and the expected line. The remaining one decodes records
 * itself, changes their kind through the setter and compares the result of lineOf. The field
 * constants at the top feed several rows, while the expected lines are written out by hand, so a
 * changed constant needs a matching change in every line that prints it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "MostRecordPayloads.h"
#include "RecordLineCases.h"
#include "messages/core/MessageIds.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/most/MOST25TraceControlMessage.h"

// A named namespace: the test program builds in unity mode beside the other files' helpers.
namespace mostlines_test {

using linecases::expectLines;
using linecases::kTime4;
using mostrecords::Bytes;
using mostrecords::kPreTerminated;
using mostrecords::kWholeFrame;
using mostrecords::PacketFields;
using mostrecords::RingStatusFields;

// The bytes of a field differ from one another so that a wrong byte order shows. most150Control
// stores the target least significant byte first, and a reader that failed to turn it back would
// print target(2301) instead of target(0123).
const PacketFields kControlFields{0x0123, 0x0B, 0x0C, 0x0456};
// Holds both ends of the two-digit columns: PreAck 0x01 must keep its leading zero, and packet
// number 0xFF is the largest value a byte can hold.
const PacketFields kDataFields{0xABCD, 0x01, 0xFF, 0x1234};
// The six bytes count up from 01 to 06 in the order the line prints them, so a field read from the
// wrong offset of a cut frame is easy to spot.
const PacketFields kCutFields{0x0102, 0x03, 0x04, 0x0506};
// The ts value of 7 needs one digit but prints as ts(0007), which pins the minimum width of four.
// Rows that need another ts work on a copy.
const RingStatusFields kRing{0x0001, 0x0203, 0x04, 0x05, 0x0006, 0x00000007};

TEST(MostLinesTest, Most150Packets) {
  const std::string ctrl = kTime4 + "  M150 CTRL   |";
  const std::string data = kTime4 + "  M150 DATA   |";
  const std::string eth = kTime4 + "  M150 ETH    |";
  // The frame length alone decides about pre-termination: kPreTerminated makes the builders leave
  // out CRC and CACK, so the zeros passed for them never reach the payload, while ring status 3
  // with a whole frame still prints both. An Ethernet CRC has at least four digits, so 0xAB gives
  // 00AB and 0x12345678 gives all eight. Addresses print in lower case, other hex fields in upper
  // case. For cut packet data the count covers what is missing up to the CACK: 5 bytes announced
  // and 2 kept leave 3 data bytes, 2 of CRC and 1 of CACK, so 6.
  expectLines({
      {"control frame", MSGID_MOST150,
       mostrecords::most150Control(0, kWholeFrame, 0x0A, kControlFields, {0x01, 0xA2, 0xFF}, 0xBEEF, 0x0D),
       ctrl + " prio(0A), target(0123), preAck(0B), packetNum(0C), source(0456), crc(BEEF), cack(0D), "
              "data(01.A2.FF)"},
      {"pre-terminated control frame has no CRC and CACK", MSGID_MOST150,
       mostrecords::most150Control(0, kPreTerminated, 0x0A, kControlFields, {0x11, 0x22}, 0, 0),
       ctrl + " PRE-TERMINATED, prio(0A), target(0123), preAck(0B), packetNum(0C), source(0456), data(11.22)"},
      {"locked and lit ring is no pre-termination", MSGID_MOST150,
       mostrecords::most150Control(3, kWholeFrame, 0xFF, kControlFields, {0x00}, 0x0001, 0xFF),
       ctrl + " prio(FF), target(0123), preAck(0B), packetNum(0C), source(0456), crc(0001), cack(FF), data(00)"},
      {"packet data without bytes", MSGID_MOST150, mostrecords::most150Data(0, kWholeFrame, kDataFields, {}, 0x0001, 0),
       data + " target(ABCD), preAck(01), packetNum(FF), source(1234), crc(0001), cack(00), data(-)"},
      {"pre-terminated packet data", MSGID_MOST150,
       mostrecords::most150Data(0, kPreTerminated, kDataFields, {0x0F, 0xF0}, 0, 0),
       data + " PRE-TERMINATED, target(ABCD), preAck(01), packetNum(FF), source(1234), data(0F.F0)"},
      {"Ethernet packet with a 32-bit CRC", MSGID_MOST150,
       mostrecords::most150Ethernet(kWholeFrame, 0x001122334455ULL, 0x7E, {0xDE, 0xAD}, 0x12345678, 0x01),
       eth + " target(00:11:22:33:44:55), preAck(7E), crc(12345678), cack(01), data(DE.AD)"},
      {"Ethernet packet with a short CRC", MSGID_MOST150,
       mostrecords::most150Ethernet(kWholeFrame, 0xA1B2C3D4E5F6ULL, 0x00, {0x01}, 0xAB, 0x02),
       eth + " target(a1:b2:c3:d4:e5:f6), preAck(00), crc(00AB), cack(02), data(01)"},
      {"pre-terminated Ethernet packet", MSGID_MOST150,
       mostrecords::most150Ethernet(kPreTerminated, 0x001122334455ULL, 0x7E, {0xDE}, 0, 0),
       eth + " PRE-TERMINATED, target(00:11:22:33:44:55), preAck(7E), data(DE)"},
      {"cut packet data with its CRC", MSGID_MOST150,
       mostrecords::most150CutData(kCutFields, 2, {0xAA, 0xBB}, {0xCA, 0xFE}),
       data + " Cut message - target(0102), preAck(03), packetNum(04), source(0506), crc(CAFE), data(AA.BB), "
              "numCutBytes (1)"},
      {"cut packet data without its CRC", MSGID_MOST150, mostrecords::most150CutData(kCutFields, 5, {0xAA, 0xBB}, {}),
       data + " Cut message - target(0102), preAck(03), packetNum(04), source(0506), crc(-), data(AA.BB), "
              "numCutBytes (6)"},
      {"cut Ethernet packet with PreAck and CRC", MSGID_MOST150,
       mostrecords::most150CutEthernet(0x123456789ABCULL, 4, {0x42, 0x01, 0x02, 0x03, 0x04, 0x0B, 0xAD}),
       eth + " Cut message - target(12:34:56:78:9a:bc), preAck(42), crc(0BAD), data(01.02.03.04), "
             "numCutBytes (1)"},
      {"cut Ethernet packet ending after its address", MSGID_MOST150,
       mostrecords::most150CutEthernet(0x123456789ABCULL, 4, {}),
       eth + " Cut message - target(12:34:56:78:9a:bc), preAck(-), crc(-), data(-), numCutBytes (10)"},
  });
}

TEST(MostLinesTest, Most150StreamAllocationAndStatus) {
  const std::string stream = kTime4 + "  M150 STREAM |";
  const std::string alloc = kTime4 + "  M150 ALLOC  |";
  const std::string status = kTime4 + "  M150 STATUS |";
  // A copy, because kRing is const and the other status rows rely on its short ts. Eight digits
  // show that the four-digit width is a minimum and cuts nothing off.
  RingStatusFields wideTs = kRing;
  wideTs.ts = 0x12345678;
  // A channel word is label | (width << 9), so {0x101, 4} is stored as 0x0901, and {0x1FF, 127}
  // fills all 16 bits with both parts at their maximum. Labels print in hex with at least two
  // digits, widths in decimal. The builder pads after an even number of channels, so the rows with
  // none, one and two channels cover both layouts. In the status rows, bit 0 alone selects Lock,
  // and "No traffic" appears only when bits 0 and 1 are both clear.
  expectLines({
      {"stream without channels", MSGID_MOST150, mostrecords::most150Stream({}, {}), stream + " No channels allocated"},
      {"stream of two channels", MSGID_MOST150, mostrecords::most150Stream({{0x101, 4}, {0x005, 2}}, {1, 2, 3}),
       stream + " Num channels: 2 - channels(101[4], 05[2]), data(01.02.03)"},
      {"stream channel without data bytes", MSGID_MOST150, mostrecords::most150Stream({{0x1FF, 127}}, {}),
       stream + " Num channels: 1 - channels(1FF[127]), data(-)"},
      {"channel allocation", MSGID_MOST150, mostrecords::most150Allocation(0x0C, 0x0174, 0x0004, 0x0101),
       alloc + " AllocState(0C), freeBytes(174), channelWidth(04), channelLabel(101)"},
      {"ring without traffic", MSGID_MOST150, mostrecords::most150Status(0, kRing),
       status + " MPR(0001), MDC(0203), status1(04), status2(05), nodePos(0006), ts(0007), No traffic, , Unlock"},
      {"locked ring", MSGID_MOST150, mostrecords::most150Status(1, kRing),
       status + " MPR(0001), MDC(0203), status1(04), status2(05), nodePos(0006), ts(0007), , Lock"},
      {"lit ring without lock, wide ts", MSGID_MOST150, mostrecords::most150Status(2, wideTs),
       status + " MPR(0001), MDC(0203), status1(04), status2(05), nodePos(0006), ts(12345678), , Unlock"},
  });
}

TEST(MostLinesTest, Most25Records) {
  const std::string ctrl = kTime4 + "  MOST CTRL   |";
  const std::string async = kTime4 + "  MOST ASYNCH |";
  const std::string status = kTime4 + "  MOST STATUS |";
  // A nonzero first argument of most25Control selects the "Type =" form; zero selects the function
  // address form, which takes the first five data bytes. Bytes 01 02 03 04 50 become 01.02, then
  // 003.4 from the 16 bits 0304, then the high nibble 5. The number after that is the data size
  // minus five in 32-bit hex: 7 bytes give 2, 3 bytes give FFFFFFFE and none give FFFFFFFB, with
  // missing address bytes shown as zero.
  expectLines({
      {"control frame of a message type", MSGID_MOST25, mostrecords::most25Control(0x05, 0x0101, 0x0202, {0x01, 0x02}),
       ctrl + " [0101 -> 0202] Type = 05 (01 02)"},
      {"control frame of a message type without bytes", MSGID_MOST25,
       mostrecords::most25Control(0xA0, 0x0101, 0x0202, {}), ctrl + " [0101 -> 0202] Type = A0 )"},
      {"control frame with function address and payload", MSGID_MOST25,
       mostrecords::most25Control(0, 0xFFFF, 0x0400, {0x01, 0x02, 0x03, 0x04, 0x50, 0xAA, 0xBB}),
       ctrl + " [FFFF -> 0400] . 01.02 . 003.4 . 5 2 (AA BB)"},
      {"control frame with the function address alone", MSGID_MOST25,
       mostrecords::most25Control(0, 0x0001, 0x0002, {0x52, 0x01, 0x10, 0x0C, 0x35}),
       ctrl + " [0001 -> 0002] . 52.01 . 010.C . 3 0 ()"},
      {"control frame shorter than a function address", MSGID_MOST25,
       mostrecords::most25Control(0, 0x0001, 0x0002, {0x52, 0x01, 0x10}),
       ctrl + " [0001 -> 0002] . 52.01 . 010.0 . 0 FFFFFFFE ()"},
      {"control frame without bytes", MSGID_MOST25, mostrecords::most25Control(0, 0x0001, 0x0002, {}),
       ctrl + " [0001 -> 0002] . 00.00 . 000.0 . 0 FFFFFFFB ()"},
      {"asynchronous data", MSGID_MOST25, mostrecords::most25Data(0x1234, 0xABCD, {0x10, 0x20, 0x30}),
       async + " [1234 -> ABCD] . 03 (10 20 30)"},
      {"asynchronous data without bytes", MSGID_MOST25, mostrecords::most25Data(0x1234, 0xABCD, {}),
       async + " [1234 -> ABCD] . 00 ()"},
      {"cut asynchronous data", MSGID_MOST25, mostrecords::most25CutData(0x0C0D, 0x0A0B, 40, {0xEE, 0xFF}),
       async + " Cut message - target(0A0B), source(0C0D), data(EE.FF), numCutBytes (11)"},
      {"cut asynchronous data without bytes", MSGID_MOST25, mostrecords::most25CutData(0x0C0D, 0x0A0B, 40, {}),
       async + " Cut message - target(0A0B), source(0C0D), data(-), numCutBytes (9)"},
      {"lit and locked ring", MSGID_MOST25, mostrecords::most25Status(200, 12, 3),
       status + " Light on - Lock - SBC: 12 - MPR: 200"},
      {"dark ring", MSGID_MOST25, mostrecords::most25Status(0, 0, 0), status + " Light off - Unlock - SBC: 0 - MPR: 0"},
      {"lit ring without lock", MSGID_MOST25, mostrecords::most25Status(1, 2, 2),
       status + " Light on - Unlock - SBC: 2 - MPR: 1"},
  });
}

// A kind without a line of its own: the factory refuses such records, but a control message's
// setter can give one any kind. Kinds without a tag show the time column alone; a kind whose
// fields the message does not have shows its tag alone.
TEST(MostLinesTest, KindsWithoutFieldsOfTheirOwn) {
  // Decodes a valid control record first and swaps the kind afterwards, so the fields and the
  // pre-termination state still come from the payload.
  auto decoded150 = [](const Bytes& payload, uint8_t kind) {
    auto message = linecases::decode(msgtest::buildRecord(MSGID_MOST150, linecases::kStamp, payload));
    // The cast is to a reference, so a record decoded to another class throws std::bad_cast and
    // ends the test instead of calling the setter on the wrong type.
    dynamic_cast<MOST150TraceControlMessage&>(*message).setMostMessageType(kind);
    return message;
  };
  auto decoded25 = [](uint8_t kind) {
    auto message = linecases::decode(
        msgtest::buildRecord(MSGID_MOST25, linecases::kStamp, mostrecords::most25Control(5, 1, 2, {0x01})));
    dynamic_cast<MOST25TraceControlMessage&>(*message).setMostMessageType(kind);
    return message;
  };
  const Bytes whole = mostrecords::most150Control(0, kWholeFrame, 1, kControlFields, {0x01}, 0x0001, 0x01);
  // Needed beside the whole frame because the pre-termination mark is printed even for a kind that
  // has no tag.
  const Bytes cut = mostrecords::most150Control(0, kPreTerminated, 1, kControlFields, {0x01, 0x02}, 0, 0);
  struct Case {
    const char* name;
    std::unique_ptr<MessageBase> message;
    std::string expected;
  };
  // A plain array, since unique_ptr cannot be copied and a vector filled from a braced list would
  // have to copy its elements. The array owns the messages until the test ends. Without a tag, a
  // MOST150 line keeps two spaces after the time, while a MOST25 line ends right at the time.
  Case cases[] = {
      {"MOST150 kind 4", decoded150(whole, 4), kTime4 + "  "},
      {"MOST150 kind 4 pre-terminated", decoded150(cut, 4), kTime4 + "   PRE-TERMINATED,"},
      {"MOST150 status kind on a control message", decoded150(whole, 240), kTime4 + "  M150 STATUS |"},
      {"MOST150 stream kind on a control message", decoded150(whole, 3), kTime4 + "  M150 STREAM |"},
      {"MOST25 kind 2", decoded25(2), kTime4},
      {"MOST25 status kind on a control message", decoded25(240), kTime4 + "  MOST STATUS |"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linecases::lineOf(*c.message), c.expected) << c.name;
  }
}

// Both lines take the formatter's decimals and zone.
TEST(MostLinesTest, TimeColumnFollowsTheFormatter) {
  // The fifth value of a row is the number of decimals and the sixth the zone rule; the tables
  // above leave both out and expect kTime4. The MOST25 row also covers a ring that is locked but
  // dark, the one combination of the two status bits missing from Most25Records.
  expectLines({
      {"MOST150 with six decimals in Central Europe", MSGID_MOST150, mostrecords::most150Allocation(1, 2, 3, 4),
       "05.03.2021 15:07:09.042199  M150 ALLOC  | AllocState(01), freeBytes(02), channelWidth(03), channelLabel(04)", 6,
       linecases::kCentralEuropeRule},
      {"MOST25 with six decimals", MSGID_MOST25, mostrecords::most25Status(7, 8, 1),
       linecases::kTime6 + "  MOST STATUS | Light off - Lock - SBC: 8 - MPR: 7", 6},
  });
}

}  // namespace mostlines_test

#include <gtest/gtest.h>

#include "MOST150TestSupport.h"
#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/most/MOST150TraceCutDataMessage.h"
#include "messages/most/MOST150TraceCutEthernetMessage.h"
#include "messages/most/MOST150TraceDataMessage.h"
#include "messages/most/MOST150TraceEthernetMessage.h"

namespace MOST150PacketMessageTest {

using namespace msgtest;

namespace {

Bytes join(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Fixed parts: frame length, info word, msgLength, then the address fields of the kind.
Bytes dataHead(uint16_t frameLength, uint16_t msgLength) {
  return {static_cast<uint8_t>(frameLength >> 8), static_cast<uint8_t>(frameLength), 0, 0,
          static_cast<uint8_t>(msgLength >> 8), static_cast<uint8_t>(msgLength), 0x34, 0x12, 0x07, 0x08, 0x56, 0x78};
}
Bytes ethernetHead(uint16_t frameLength, uint16_t msgLength) {
  return {static_cast<uint8_t>(frameLength >> 8), static_cast<uint8_t>(frameLength), 0, 0,
          static_cast<uint8_t>(msgLength >> 8), static_cast<uint8_t>(msgLength), 1, 2, 3, 4, 5, 6};
}

struct PacketCase {
  const char* name;
  Bytes record;
  const char* body;   // the line behind its date and time
};

class Most150Packets : public ::testing::TestWithParam<PacketCase> {};

TEST_P(Most150Packets, TextAndBytesBack) {
  const PacketCase& c = GetParam();
  const auto message = decode(&MOST150TraceMessageBase::create, c.record);
  EXPECT_EQ(lineBody(*message), c.body);
  const Bytes expected = c.record;  // written back as it came
  EXPECT_EQ(written(*message), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Most150Packets,
    ::testing::Values(
        PacketCase{"Data", most150Fixtures()[4].record,
                   "  M150 DATA   | [0000, 0000] target(1234), preAck(07), packetNum(08), source(5678), crc(9abc), "
                   "cack(de), data(01.02.03)"},
        // 15 body bytes, msgLength 10 and frame length 15: no data, CRC and CACK
        PacketCase{"DataWithoutData", most150Record(1, 0, join(dataHead(15, 10), {0x9A, 0xBC, 0xDE})),
                   "  M150 DATA   | [0000, 0000] target(1234), preAck(07), packetNum(08), source(5678), crc(9abc), "
                   "cack(de), data(-)"},
        PacketCase{"DataPreTerminated", most150Fixtures()[5].record,
                   "  M150 DATA   | [0000, 0000] PRE-TERMINATED, target(1234), preAck(07), packetNum(08), "
                   "source(5678), data(01.02)"},
        // frame length 15 and 19 body bytes: the trailer words show and are written back
        PacketCase{"DataTrailerWords", most150Record(1, 0, join(dataHead(15, 10), {0x9A, 0xBC, 0xDE, 0xA1, 0xA2, 0xB1, 0xB2})),
                   "  M150 DATA   | [a1a2, b1b2] target(1234), preAck(07), packetNum(08), source(5678), crc(9abc), "
                   "cack(de), data(-)"},
        PacketCase{"Ethernet", most150Fixtures()[6].record,
                   "  M150 ETH    | target(060504030201), preAck(07), crc(11223344), cack(55), data(0a.0b.0c)"},
        PacketCase{"EthernetPreTerminated", most150Fixtures()[7].record,
                   "  M150 ETH    | PRE-TERMINATED, target(060504030201), preAck(07), data(0a)"},
        // bit 15 clear when read stays clear when written back
        PacketCase{"EthernetFlagSetWhenWritten",
                   most150Record(2, 0, join(ethernetHead(0x20, 0x000E), {0x07, 0xAA, 0, 0, 0, 0x12, 0x34})),
                   "  M150 ETH    | target(060504030201), preAck(07), crc(0012), cack(34), data(aa)"},
        PacketCase{"CutDataWithCrc", most150Fixtures()[8].record,
                   "  M150 DATA   | Cut message - target(1234), preAck(07), packetNum(08), source(5678), crc(c1c2), "
                   "data(01.02.03.04), numCutBytes (1)"},
        PacketCase{"CutDataShort", most150Fixtures()[9].record,
                   "  M150 DATA   | Cut message - target(1234), preAck(07), packetNum(08), source(5678), crc(000-), "
                   "data(01.02), numCutBytes (5)"},
        PacketCase{"CutEthernetWithCrc", most150Fixtures()[10].record,
                   "  M150 ETH    | Cut message - target(060504030201), preAck(07), crc(c1c2), data(0a.0b.0c.0d), "
                   "numCutBytes (1)"},
        PacketCase{"CutEthernetHeadOnly", most150Fixtures()[11].record,
                   "  M150 ETH    | Cut message - target(060504030201), preAck(0-), crc(000-), data(-), "
                   "numCutBytes (10)"},
        // a CRC kept as two bytes is written back as those two bytes
        PacketCase{"CutEthernetCrcWordGetsItsZeros",
                   most150Record(18, 0, join(ethernetHead(0x18, 17), {0x07, 1, 2, 3, 4, 0xC1, 0xC2})),
                   "  M150 ETH    | Cut message - target(060504030201), preAck(07), crc(c1c2), data(01.02.03.04), "
                   "numCutBytes (1)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CutCase {
  size_t kept;  // bytes behind the twelve fixed ones
  size_t dataBytes;
  bool preAck;
  bool crc;
  uint64_t numCutBytes;
};

TEST(MOST150TraceCutDataMessage, KeptBytesDecideWhatIsThere) {
  // msgLength 14: the full frame has four data bytes
  for (const CutCase& c : {CutCase{0, 0, false, false, 7}, CutCase{2, 2, false, false, 5}, CutCase{5, 4, false, false, 3},
                           CutCase{6, 4, false, true, 1}, CutCase{4, 4, false, false, 3}}) {
    Bytes tail;
    for (size_t i = 0; i < c.kept; ++i) tail.push_back(static_cast<uint8_t>(0x10 + i));
    const auto message = decode(&MOST150TraceMessageBase::create, most150Record(17, 0, join(dataHead(0x18, 14), tail)));
    const auto& cut = dynamic_cast<const MOST150TraceCutDataMessage&>(*message);
    EXPECT_EQ(cut.getDataLength(), c.dataBytes) << c.kept;
    EXPECT_EQ(cut.isCrcPresent(), c.crc) << c.kept;
    EXPECT_EQ(cut.getNumCutBytes(), c.numCutBytes) << c.kept;
    if (c.crc) {
      EXPECT_EQ(cut.getCrc(), 0x1415);
    }
  }
}

TEST(MOST150TraceCutEthernetMessage, KeptBytesDecideWhatIsThere) {
  // msgLength 17: the full frame has four data bytes
  for (const CutCase& c : {CutCase{0, 0, false, false, 10}, CutCase{1, 0, true, false, 9}, CutCase{3, 2, true, false, 7},
                           CutCase{6, 4, true, false, 3}, CutCase{7, 4, true, true, 1}}) {
    Bytes tail;
    for (size_t i = 0; i < c.kept; ++i) tail.push_back(static_cast<uint8_t>(0x10 + i));
    const auto message =
        decode(&MOST150TraceMessageBase::create, most150Record(18, 0, join(ethernetHead(0x18, 17), tail)));
    const auto& cut = dynamic_cast<const MOST150TraceCutEthernetMessage&>(*message);
    EXPECT_EQ(cut.isPreAckPresent(), c.preAck) << c.kept;
    EXPECT_EQ(cut.getDataLength(), c.dataBytes) << c.kept;
    EXPECT_EQ(cut.isCrcPresent(), c.crc) << c.kept;
    EXPECT_EQ(cut.getNumCutBytes(), c.numCutBytes) << c.kept;
    if (c.crc) {
      EXPECT_EQ(cut.getCrc(), 0x1516u);
    }
  }
}

TEST(MOST150TraceCutEthernetMessage, KeepsEveryByteOfALongPacket) {
  // 300 kept bytes: a count kept in eight bits would have taken 44 of them.
  const uint16_t msgLength = 13 + 400;
  Bytes tail(300);
  for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<uint8_t>(i);
  const Bytes record = most150Record(18, 0, join(ethernetHead(0x200, msgLength), tail));
  const auto message = decode(&MOST150TraceMessageBase::create, record);
  const auto& cut = dynamic_cast<const MOST150TraceCutEthernetMessage&>(*message);
  EXPECT_TRUE(cut.isPreAckPresent());
  EXPECT_EQ(cut.getPreAck(), 0);
  EXPECT_EQ(cut.getDataLength(), 299u);
  EXPECT_EQ(cut.getData().back(), static_cast<uint8_t>(299));
  EXPECT_EQ(cut.getNumCutBytes(), 400u - 299 + 5);
  EXPECT_EQ(written(cut), record);
}

TEST(MOST150PacketMessages, LengthWordAnnouncingMoreThanTheRecordCutsTheData) {
  const auto data = decode(&MOST150TraceMessageBase::create,
                           most150Record(1, 0, join(dataHead(0x40, 0x100), {1, 2, 3, 0x9A, 0xBC, 0xDE})));
  EXPECT_EQ(dynamic_cast<const MOST150TraceDataMessage&>(*data).getDataLength(), 3u);
  const auto eth = decode(&MOST150TraceMessageBase::create,
                          most150Record(2, 0, join(ethernetHead(0x40, 0xFFFF), {7, 1, 2, 0, 0, 0, 0, 0})));
  const auto& ethernet = dynamic_cast<const MOST150TraceEthernetMessage&>(*eth);
  EXPECT_EQ(ethernet.getDataLength(), 2u);
  EXPECT_EQ(ethernet.getMsgLength(), 0x7FFF);
}

struct ShortCase {
  const char* name;
  uint8_t kind;
  Bytes body;
  const char* text;
};

TEST(MOST150PacketMessages, ShortBodiesAreRefused) {
  const ShortCase cases[] = {
      {"data head", 1, Bytes(11, 0), "MOST150TraceDataMessage:ctor message too short"},
      {"data without CRC and CACK", 1, join(dataHead(0x20, 10), {1, 2}), "MOST150TraceDataMessage:ctor message too short"},
      {"pre-terminated data with one byte", 1, join(dataHead(13, 12), {1}),
       "MOST150TraceDataMessage:ctor message too short"},
      {"ethernet head", 2, Bytes(12, 0), "MOST150TraceEthernetMessage:ctor message too short"},
      {"ethernet without CRC and CACK", 2, join(ethernetHead(0x20, 13), {7, 1, 2, 3, 4}),
       "MOST150TraceEthernetMessage:ctor message too short"},
      {"pre-terminated ethernet without data", 2, join(ethernetHead(13, 14), {7}),
       "MOST150TraceEthernetMessage:ctor message too short"},
      {"cut data head", 17, Bytes(11, 0), "MOST150TraceCutDataMessage:ctor message too short"},
      {"cut ethernet head", 18, Bytes(11, 0), "MOST150TraceCutEthernetMessage:ctor message too short"},
  };
  for (const ShortCase& c : cases) {
    const Failure f = failure(&MOST150TraceMessageBase::create, most150Record(c.kind, 0, c.body));
    EXPECT_EQ(f.code, 3) << c.name;
    EXPECT_EQ(f.text, c.text) << c.name;
  }
}

TEST(MOST150PacketMessages, ChannelsAndEquality) {
  const auto fixtures = most150Fixtures();
  struct Expect {
    size_t fixture;
    const char* name;
    uint8_t channel;
  };
  for (const Expect& e : {Expect{4, "MOST150 MDP", 3}, Expect{8, "MOST150 MDP", 3}, Expect{6, "MOST150 MEP", 4},
                          Expect{10, "MOST150 MEP", 4}}) {
    const auto message = decode(&MOST150TraceMessageBase::create, fixtures[e.fixture].record);
    EXPECT_EQ(message->getChannelName(), e.name);
    EXPECT_EQ(message->getChannelKey(), makeChannelKey(8, e.channel, 0));
    // same kind only: a cut record never equals the full one
    EXPECT_FALSE(message->equals(*decode(&MOST150TraceMessageBase::create, fixtures[e.fixture == 4 ? 8 : 4].record)));
  }
  // The data record compares its fields, not the frame length or the trailer words.
  const auto plain = decode(&MOST150TraceMessageBase::create, most150Record(1, 0, join(dataHead(15, 10), {1, 2, 3})));
  const auto withTrailer = decode(&MOST150TraceMessageBase::create,
                                  most150Record(1, 3, join(dataHead(0x0F, 10), {1, 2, 3, 4, 5, 6, 7})));
  EXPECT_TRUE(plain->equals(*withTrailer));
}

}  // namespace

}  // namespace MOST150PacketMessageTest

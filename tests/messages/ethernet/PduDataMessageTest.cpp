/*
 * Follows captured frames down to the PDUs inside them. getEthernetPayload steps over the
 * Ethernet, VLAN, IP and TCP or UDP headers; createPduDataMessage cuts a run of bytes into
 * PduDataMessage objects by header kind and appends them to a list. The extractPdusFrom functions
 * are then checked to do the whole way from CAN, Ethernet, MII and FlexRay messages, handing on
 * time stamp and channel. In these tests CAN and FlexRay data is cut with short headers, Ethernet
 * data with long ones.
 */
#include "messages/ethernet/PduDataMessage.h"

#include <gtest/gtest.h>

#include "MessageTestCodec.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/core/MessageIds.h"

namespace PduDataMessageTest {

using namespace msgtest;

namespace {

// One expected PDU. bytes holds the header as well as the data, while length counts the data
// alone.
struct PduCut {
  int32_t identifier;
  uint32_t length;
  Bytes bytes;
};

struct CutCase {
  const char* name;
  uint8_t headerKind;
  Bytes frame;
  std::vector<PduCut> expected;
};

class PduCutting : public ::testing::TestWithParam<CutCase> {};

TEST_P(PduCutting, CutsCompletePdusInOrder) {
  const CutCase& c = GetParam();
  PduMessageList out;
  // The list starts empty here, so the result equals whether anything was cut.
  EXPECT_EQ(createPduDataMessage(77, kPduBusCan, 3, c.frame, c.headerKind, out), !c.expected.empty());
  // Must stop the test on a mismatch, because the loop indexes expected by the size of out.
  ASSERT_EQ(out.size(), c.expected.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i]->getIdentifier(), c.expected[i].identifier) << i;
    EXPECT_EQ(out[i]->getDataLength(), c.expected[i].length) << i;
    EXPECT_EQ(out[i]->getPduBytes(), c.expected[i].bytes) << i;
    EXPECT_EQ(out[i]->getHeaderKind(), c.headerKind);
    EXPECT_EQ(out[i]->getTimeStamp(), 77u);
    EXPECT_EQ(out[i]->getBusKind(), kPduBusCan);
    EXPECT_EQ(out[i]->getChannel(), 3);
    EXPECT_EQ(out[i]->getMessageId(), MSGID_APIX_ASHELL);
  }
}

// A short header is 3 identifier bytes and 1 length byte, a long one 4 and 4: {0, 0, 5, 1, 0x11}
// is identifier 5 with one data byte. Cutting ends at a length of 0, at a header with no byte
// behind it, or at a length beyond the frame; PDUs cut before that stay. In
// PastTheEndStopsEverything length 9 meets 6 remaining bytes, and the complete PDU at offset 5 is
// not looked for. In HugeLengthDoesNotWrap 8 + 0xFFFFFFFF would be 7 in 32 bits and seem to fit
// the 9-byte frame.
INSTANTIATE_TEST_SUITE_P(
    Frames, PduCutting,
    ::testing::Values(
        CutCase{"OneShort", PHT_SHORT, {1, 2, 3, 2, 0xAA, 0xBB}, {{0x010203, 2, {1, 2, 3, 2, 0xAA, 0xBB}}}},
        CutCase{"LengthZeroEndsCutting", PHT_SHORT, {0, 0, 5, 1, 0x11, 0, 0, 6, 0, 0xFF}, {{5, 1, {0, 0, 5, 1, 0x11}}}},
        CutCase{"HeaderWithoutFollowingByteIsNotRead",
                PHT_SHORT,
                {0, 0, 5, 1, 0x11, 0, 0, 7, 0},
                {{5, 1, {0, 0, 5, 1, 0x11}}}},
        CutCase{"LoneHeader", PHT_SHORT, {0, 0, 1, 0}, {}},
        CutCase{"PastTheEndStopsEverything", PHT_SHORT, {0, 0, 5, 9, 0x11, 0, 0, 6, 1, 0x22}, {}},
        CutCase{"SecondPastTheEnd", PHT_SHORT, {0, 0, 5, 1, 0x11, 0, 0, 6, 2, 0x22}, {{5, 1, {0, 0, 5, 1, 0x11}}}},
        CutCase{"TrailingBytesIgnored", PHT_SHORT, {0, 0, 5, 1, 0x11, 0xEE, 0xEE}, {{5, 1, {0, 0, 5, 1, 0x11}}}},
        CutCase{"TwoLong",
                PHT_LONG,
                {0, 0, 0, 42, 0, 0, 0, 2, 0xAA, 0xBB, 0x80, 0, 0, 1, 0, 0, 0, 1, 0xCC},
                {{42, 2, {0, 0, 0, 42, 0, 0, 0, 2, 0xAA, 0xBB}},
                 {static_cast<int32_t>(0x80000001), 1, {0x80, 0, 0, 1, 0, 0, 0, 1, 0xCC}}}},
        CutCase{"HugeLengthDoesNotWrap", PHT_LONG, {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA}, {}},
        CutCase{"SomeIpCountsSixteenBytes",
                PHT_SOMEIP,
                {0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A},
                {{9, 1, {0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A}}}},
        CutCase{"SomeIpShorterThanItsHeader", PHT_SOMEIP, {0, 0, 0, 9, 0, 0, 0, 1, 0x5A}, {}},
        CutCase{"UnknownKind", 4, {0, 0, 5, 1, 0x11}, {}}, CutCase{"EmptyFrame", PHT_LONG, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PduDataMessage, AppendsToWhatTheListHolds) {
  PduMessageList out;
  out.push_back(std::make_unique<PduDataMessage>(1, PHT_SHORT, kPduBusCan, 0, Bytes{0, 0, 1, 1, 9}));
  // Length 0 adds nothing, yet the result is true: it tells whether the list holds PDUs after the
  // call, earlier ones included.
  EXPECT_TRUE(createPduDataMessage(2, kPduBusCan, 0, {0, 0, 5, 0, 0}, PHT_SHORT, out));
  EXPECT_EQ(out.size(), 1u);
}

TEST(PduDataMessage, ReadHeaderNeedsAByteAfterIt) {
  int32_t identifier = -1;
  uint32_t length = 99;
  // The length field says 3 while one byte follows the header. readPduHeader reports the field as
  // it stands and does not hold it against the bytes present.
  const Bytes shortHeader{0xAB, 0xCD, 0xEF, 3, 1};
  EXPECT_FALSE(readPduHeader(PHT_SHORT, shortHeader.data(), 4, 0, identifier, length));
  // A refused read leaves the output arguments as they were.
  EXPECT_EQ(identifier, -1);
  EXPECT_TRUE(readPduHeader(PHT_SHORT, shortHeader.data(), 5, 0, identifier, length));
  EXPECT_EQ(identifier, 0xABCDEF);
  EXPECT_EQ(length, 3u);
  EXPECT_FALSE(readPduHeader(PHT_SHORT, shortHeader.data(), 5, 5, identifier, length));
  // From offset 1 the 4 header bytes end at 5, which is the size, so no byte follows them.
  EXPECT_FALSE(readPduHeader(PHT_SHORT, shortHeader.data(), 5, 1, identifier, length));
  EXPECT_EQ(pduHeaderSize(PHT_SHORT), 4u);
  EXPECT_EQ(pduHeaderSize(PHT_LONG), 8u);
  EXPECT_EQ(pduHeaderSize(PHT_SPDU), 16u);
  // With 16 bytes to a header, a 9-byte SOME/IP frame yields no PDU, although it would be complete
  // behind an 8-byte header.
  EXPECT_EQ(pduHeaderSize(PHT_SOMEIP), 16u);
  // 0 stands for a kind without a known header.
  EXPECT_EQ(pduHeaderSize(4), 0u);
}

TEST(PduDataMessage, RecordTextAndPayload) {
  const PduDataMessage pdu(1'500'000, PHT_SHORT, kPduBusCan, 2, {1, 2, 3, 2, 0xAA, 0x0B});
  EXPECT_EQ(pdu.getIdentifier(), 0x010203);
  EXPECT_EQ(pdu.getPayload(), (Bytes{0xAA, 0x0B}));
  // The length is 12 more than the 6 PDU bytes.
  EXPECT_EQ(pdu.getLength(), 18u);
  EXPECT_EQ(written(pdu), buildRecord(MSGID_APIX_ASHELL, 1'500'000, {1, 2, 3, 2, 0xAA, 0x0B}, 0));
  // 1'500'000 microseconds are 1.5 seconds after the epoch, and 66051 is 0x010203 in decimal.
  EXPECT_EQ(printed(pdu), "1970-01-01 00:00:01.500000       PDU #66051 | [PHT_SHORT] dataLength=2, AA 0B");
  // The text form is the head alone.
  EXPECT_EQ(pdu.toString(), "1970-01-01 00:00:01.500000");
  EXPECT_EQ(pdu.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(pdu.getChannelKey(), -1);

  // Kind 7 is not a known header kind, so nothing is split off: identifier and length stay 0 and
  // both bytes count as payload.
  const PduDataMessage odd(1'500'000, 7, kPduBusEthernet, 0, {1, 2});
  EXPECT_EQ(odd.getIdentifier(), 0);
  EXPECT_EQ(odd.getPayload(), (Bytes{1, 2}));
  EXPECT_EQ(printed(odd), "1970-01-01 00:00:01.500000       PDU #0 | [<unknown: 0x7>] dataLength=0, 01 02");
  // Two bytes can't hold the 8-byte header, and a partial header is not passed off as payload.
  const PduDataMessage shorter(1, PHT_LONG, kPduBusEthernet, 0, {1, 2});
  EXPECT_TRUE(shorter.getPayload().empty());
}

TEST(PduDataMessage, EqualityIgnoresBusAndChannel) {
  const PduDataMessage a(5, PHT_SHORT, kPduBusCan, 1, {0, 0, 1, 1, 7});
  EXPECT_TRUE(a.equals(PduDataMessage(5, PHT_SHORT, kPduBusFlexRay, 2, {0, 0, 1, 1, 7})));
  EXPECT_FALSE(a.equals(PduDataMessage(6, PHT_SHORT, kPduBusCan, 1, {0, 0, 1, 1, 7})));
  EXPECT_FALSE(a.equals(PduDataMessage(5, PHT_SHORT, kPduBusCan, 1, {0, 0, 1, 1, 8})));
  // The same bytes under another header kind make a different PDU.
  EXPECT_FALSE(a.equals(PduDataMessage(5, PHT_LONG, kPduBusCan, 1, {0, 0, 1, 1, 7})));
  const std::unique_ptr<MessageBase> copy = a.clone();
  EXPECT_TRUE(copy->equals(a));
}

// Frames are built from the destination MAC address on; `payloadAt` is where the bytes after
// every header begin (npos: no payload).
struct EthCase {
  const char* name;
  Bytes frame;
  size_t payloadAt;
};

// Twelve address bytes, then the EtherTypes. A type after the first is preceded by the control
// word of the tag before it: {0x8100, 0x0800} gives 12 + 2 + 2 + 2 = 18 bytes, {0x0800} gives 14.
Bytes ethFrame(std::initializer_list<uint16_t> etherTypes) {
  Bytes frame(12, 0x02);
  bool first = true;
  for (uint16_t type : etherTypes) {
    if (!first) frame.insert(frame.end(), {0x00, 0x05});  // VLAN control word
    frame.push_back(static_cast<uint8_t>(type >> 8));
    frame.push_back(static_cast<uint8_t>(type));
    first = false;
  }
  return frame;
}

// Takes the left side by value, so a chain of + builds a new frame and leaves its operands
// unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ihl counts 4-byte words. Values below 5 still yield 20 bytes, so IhlBelowFive is refused for the
// field and not for missing bytes. The total length field stays 0, and the expected payload still
// runs to the end of the frame.
Bytes ipv4(uint8_t ihl, uint8_t protocol) {
  Bytes header(size_t{ihl} * 4 < 20 ? 20 : size_t{ihl} * 4, 0);
  header[0] = static_cast<uint8_t>(0x40 | ihl);
  header[9] = protocol;
  return header;
}

Bytes ipv6(uint8_t next) {
  Bytes header(40, 0);
  header[0] = 0x60;
  header[6] = next;
  return header;
}

// The data offset sits in the high half of byte 12 and counts 4-byte words. As in ipv4, too small
// a value still gets 20 bytes.
Bytes tcp(uint8_t dataOffset) {
  Bytes header(size_t{dataOffset} * 4 < 20 ? 20 : size_t{dataOffset} * 4, 0);
  header[12] = static_cast<uint8_t>(dataOffset << 4);
  return header;
}

const Bytes kData{0xD1, 0xD2, 0xD3};
constexpr size_t kNone = std::string::npos;

class EthernetPayload : public ::testing::TestWithParam<EthCase> {};

TEST_P(EthernetPayload, StartsAfterTheLastHeader) {
  const EthCase& c = GetParam();
  const Bytes payload = getEthernetPayload(c.frame);
  if (c.payloadAt == kNone) {
    EXPECT_TRUE(payload.empty());
  } else {
    // Guards the iterator arithmetic below, where an offset past the frame would form an invalid
    // range.
    ASSERT_LT(c.payloadAt, c.frame.size());
    EXPECT_EQ(payload, Bytes(c.frame.begin() + static_cast<std::ptrdiff_t>(c.payloadAt), c.frame.end()));
  }
}

// Offsets add up the headers: VlanIpv4Udp 18 + 20 + 8 = 46, Ipv4OptionsTcpOptions 14 + 24 + 24 =
// 62, DoubleTag 22 + 20 + 8 = 50. Where the next protocol is not one it steps over, the payload
// starts right behind the last header: 14 + 40 = 54 for Ipv6OtherProtocol, 14 for OtherEtherType.
// IhlPastFrame announces 15 * 4 = 60 bytes with 31 present. HeaderOnlyNoPayload is complete but
// has nothing behind its UDP header, which also gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Frames, EthernetPayload,
    ::testing::Values(EthCase{"VlanIpv4Udp", ethFrame({0x8100, 0x0800}) + ipv4(5, 17) + Bytes(8, 0) + kData, 46},
                      EthCase{"Ipv4OptionsTcpOptions", ethFrame({0x0800}) + ipv4(6, 6) + tcp(6) + kData, 62},
                      EthCase{"Ipv6Udp", ethFrame({0x86DD}) + ipv6(17) + Bytes(8, 0) + kData, 62},
                      EthCase{"Ipv6OtherProtocol", ethFrame({0x86DD}) + ipv6(58) + kData, 54},
                      EthCase{"DoubleTag", ethFrame({0x9100, 0x8100, 0x0800}) + ipv4(5, 17) + Bytes(8, 0) + kData, 50},
                      EthCase{"OtherEtherType", ethFrame({0x88B5}) + kData, 14},
                      EthCase{"HeaderOnlyNoPayload", ethFrame({0x0800}) + ipv4(5, 17) + Bytes(8, 0), kNone},
                      EthCase{"ShortUdp", ethFrame({0x0800}) + ipv4(5, 17) + Bytes(7, 0), kNone},
                      EthCase{"ShortIpv4", ethFrame({0x0800}) + Bytes(19, 0x45), kNone},
                      EthCase{"IhlPastFrame", ethFrame({0x0800}) + Bytes{0x4F} + Bytes(30, 0), kNone},
                      EthCase{"IhlBelowFive", ethFrame({0x0800}) + ipv4(4, 17) + kData, kNone},
                      EthCase{"TcpOffsetBelowFive", ethFrame({0x0800}) + ipv4(5, 6) + tcp(2) + kData, kNone},
                      EthCase{"ShortTcp", ethFrame({0x0800}) + ipv4(5, 6) + Bytes(19, 0), kNone},
                      EthCase{"VlanCut", ethFrame({0x8100}) + Bytes{0x00}, kNone},
                      EthCase{"TooShortForEtherType", Bytes(13, 0), kNone}),
    [](const auto& info) { return std::string(info.param.name); });

struct CanCutCase {
  const char* name;
  int32_t frameType;
  uint8_t state;
  Bytes data;
  size_t pdus;
};

class CanCutter : public ::testing::TestWithParam<CanCutCase> {};

TEST_P(CanCutter, CutsOnlyFramesWithoutError) {
  const CanCutCase& c = GetParam();
  const CANExtTraceMessage frame(1'500'000, 4, c.frameType, c.state, CAN_FORMAT_FD_STD,
                                 static_cast<uint8_t>(c.data.size()), 0x123, c.data.data());
  PduMessageList out;
  EXPECT_EQ(extractPdusFromCan(frame, out), c.pdus != 0);
  ASSERT_EQ(out.size(), c.pdus);
  for (const auto& pdu : out) {
    EXPECT_EQ(pdu->getBusKind(), kPduBusCan);
    EXPECT_EQ(pdu->getChannel(), 4);
    EXPECT_EQ(pdu->getHeaderKind(), PHT_SHORT);
    EXPECT_EQ(pdu->getTimeStamp(), 1'500'000u);
  }
}

// A nonzero state is not an error by itself: CAN_STATE_BRS is cut, 3 is not.
// TwoPdusWithBitRateSwitch splits its 13 bytes into 5 + 6, and the last two zeros are too few for
// a header.
INSTANTIATE_TEST_SUITE_P(Frames, CanCutter,
                         ::testing::Values(CanCutCase{"Received", CAN_FRAME_RX, 0, {1, 2, 3, 2, 0xAA, 0xBB}, 1},
                                           CanCutCase{"TwoPdusWithBitRateSwitch",
                                                      CAN_FRAME_TX,
                                                      CAN_STATE_BRS,
                                                      {0, 0, 1, 1, 0x11, 0, 0, 2, 2, 0x21, 0x22, 0, 0},
                                                      2},
                                           CanCutCase{"ErrorCodeSet", CAN_FRAME_RX, 3, {1, 2, 3, 2, 0xAA, 0xBB}, 0},
                                           CanCutCase{"ErrorFrame", CAN_FRAME_ERROR, 0, {}, 0},
                                           CanCutCase{"NoData", CAN_FRAME_RX, 0, {}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// An Ethernet frame with one VLAN tag, IPv4 and UDP whose payload holds two PDUs with long
// headers and a trailing byte that makes no PDU.
Bytes vlanUdpFrameWithPdus() {
  // 46 bytes cover the headers: 18 for Ethernet and the tag, 20 for IPv4, 8 for UDP. IPv4 begins
  // at 18, so its protocol byte is at 18 + 9 = 27. The low bytes of 0x8100 and 0x0800 are already
  // zero.
  Bytes frame(46, 0);
  frame[12] = 0x81;  // VLAN tag
  frame[16] = 0x08;  // IPv4
  frame[18] = 0x45;  // version 4, IHL 5
  frame[27] = 17;    // UDP
  // 9 + 10 + 1 bytes: identifier 7 with AB, identifier 0x100 with CD EF, and the leftover 99.
  const Bytes pdus = {0, 0, 0, 7, 0, 0, 0, 1, 0xAB, 0, 0, 1, 0, 0, 0, 0, 2, 0xCD, 0xEF, 0x99};
  frame.insert(frame.end(), pdus.begin(), pdus.end());
  return frame;
}

TEST(PduCutters, EthernetOnlyWholeFrameCaptures) {
  const Bytes frame = vlanUdpFrameWithPdus();
  for (ethernetproto_t protocol : {ETHPROTO_SPYMODE, ETHPROTO_MII, ETHPROTO_RAW}) {
    SCOPED_TRACE(static_cast<int>(protocol));
    const EthernetTraceMessage_RX message(77, 3, protocol, frame.data(), frame.data() + frame.size());
    PduMessageList out;
    // The raw capture yields nothing, although its bytes are the same as in the other two.
    const bool whole = protocol != ETHPROTO_RAW;
    EXPECT_EQ(extractPdusFromEthernet(message, out), whole);
    if (!whole) continue;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->getIdentifier(), 7);
    EXPECT_EQ(out[0]->getPayload(), Bytes{0xAB});
    EXPECT_EQ(out[1]->getIdentifier(), 0x100);
    EXPECT_EQ(out[1]->getPayload(), (Bytes{0xCD, 0xEF}));
    for (const auto& pdu : out) {
      EXPECT_EQ(pdu->getBusKind(), kPduBusEthernet);
      EXPECT_EQ(pdu->getHeaderKind(), PHT_LONG);
      EXPECT_EQ(pdu->getChannel(), 3);
      EXPECT_EQ(pdu->getTimeStamp(), 77u);
    }
  }
}

TEST(PduCutters, MiiCapture) {
  const Bytes frame = vlanUdpFrameWithPdus();
  // The third argument is the channel, which the PDUs take over. Here the frame is given as a
  // begin and an end pointer.
  const MIITraceMessage message(5, 0, 2, 0, 0, 0, 0, frame.data(), frame.data() + frame.size());
  PduMessageList out;
  EXPECT_TRUE(extractPdusFromMii(message, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1]->getChannel(), 2);
  EXPECT_EQ(out[1]->getBusKind(), kPduBusEthernet);

  // A frame cut inside its UDP header has no payload and so no PDUs.
  const MIITraceMessage cut(5, 0, 2, 0, 0, 0, 0, frame.data(), frame.data() + 40);
  PduMessageList none;
  EXPECT_FALSE(extractPdusFromMii(cut, none));
}

TEST(PduCutters, FlexRayFramesOnly) {
  // Payload bytes 00 00 05 01 11 00: one PDU with short header (identifier 5, one byte).
  const uint16_t words[] = {0x0000, 0x0501, 0x1100};
  // Words count high byte first, so 0x0501 supplies the identifier's last byte and then the
  // length. The sixth byte, 00, is too little for another header.
  const FlexRayFrame frame(0, 10, 3, 0, 1, words, nullptr);
  for (uint8_t kind : {uint8_t(qdpFlexRayHeader_t::FR_STATIC), uint8_t(qdpFlexRayHeader_t::FR_DYNAMIC),
                       uint8_t(qdpFlexRayHeader_t::FR_WUS)}) {
    SCOPED_TRACE(int(kind));
    const FlexRayExtTraceMessage message(9, qdpFlexRayHeader_t(kind, 1, 0), frame);
    PduMessageList out;
    // FR_WUS is not cut, though it carries the same words as the other two kinds.
    const bool isFrame = kind != qdpFlexRayHeader_t::FR_WUS;
    EXPECT_EQ(extractPdusFromFlexRay(message, out), isFrame);
    if (!isFrame) continue;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->getIdentifier(), 5);
    EXPECT_EQ(out[0]->getPayload(), Bytes{0x11});
    EXPECT_EQ(out[0]->getBusKind(), kPduBusFlexRay);
    EXPECT_EQ(out[0]->getHeaderKind(), PHT_SHORT);
    EXPECT_EQ(out[0]->getChannel(), 1);
  }
}

}  // namespace

}  // namespace PduDataMessageTest

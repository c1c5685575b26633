#include <gtest/gtest.h>

#include "WriterCapacityCheck.h"

#include <iomanip>
#include <sstream>

#include "MOST150TestSupport.h"
#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/most/MOST150TraceStatusMessage.h"

namespace MOST150TraceMessageTest {

using namespace msgtest;

namespace {

// ---- every kind: factory sweep, round trip, writer capacity

class Most150Records : public ::testing::TestWithParam<Most150Fixture> {};

TEST_P(Most150Records, RoundTripAndTruncation) {
  const Bytes& record = GetParam().record;
  expectRecordRoundTrip(record);
  expectTruncationSafe(record);
}

TEST_P(Most150Records, WriterWritesItsWholeRecordOrNothing) {
  const auto message = decode(&MOST150TraceMessageBase::create, GetParam().record);
  ASSERT_NE(message, nullptr);
  msgtest::expectWritesRecordOrNothing(*message);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Most150Records, ::testing::ValuesIn(most150Fixtures()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- factory failures

struct FailureCase {
  const char* name;
  Bytes record;
  int code;
  const char* text;
  int value;
};

class Most150Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Most150Failures, RefusedWithCodeAndText) {
  const FailureCase& c = GetParam();
  const Failure f = failure(&MOST150TraceMessageBase::create, c.record);
  EXPECT_EQ(f.code, c.code);
  EXPECT_EQ(f.text, c.text);
  EXPECT_EQ(f.value, c.value);
}

const Bytes kControlHead{0x00, 0x10, 0x00, 0x00, 0x05, 0x34, 0x12, 0x07, 0x00, 0x07, 0x09, 0x56, 0x78};

Bytes withTail(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

INSTANTIATE_TEST_SUITE_P(
    Records, Most150Failures,
    ::testing::Values(
        FailureCase{"SeventeenBytes", buildRecord(MSGID_MOST150, 1, {0, 0, 0}), 3, "MOST150 message too short", 0},
        FailureCase{"LengthWordBeyondBytes",
                    [] {
                      Bytes r = most150Record(0, 0, withTail(kControlHead, {1, 2, 3}));
                      r.pop_back();
                      return r;
                    }(),
                    3, "MOST150 message too short", 0},
        FailureCase{"UnknownKind", most150Record(5, 0, {}), 2, "mostmsgType_t", 5},
        FailureCase{"StatusAboveThree", most150Record(0, 4, withTail(kControlHead, {1, 2, 3})), 2,
                    "MOST150TraceMessageBase::status_t", 4},
        FailureCase{"StatusCheckedBeforeBody", most150Record(240, 0x80, {}), 2, "MOST150TraceMessageBase::status_t",
                    0x80},
        FailureCase{"ControlBodyOf12", most150Record(0, 0, Bytes(kControlHead.begin(), kControlHead.end() - 1)), 3,
                    "MOST150TraceControlMessage:ctor message too short", 0},
        // 13 to 15 bytes lack the CRC and CACK of a frame that is not pre-terminated
        FailureCase{"ControlWithoutCrcAndCack", most150Record(0, 0, withTail(kControlHead, {1, 2})), 3,
                    "MOST150TraceControlMessage:ctor message too short", 0},
        FailureCase{"PreTerminatedControlWithOneDataByte",
                    most150Record(0, 0, withTail({0x00, 0x0D, 0, 0, 5, 0x34, 0x12, 7, 0, 9, 9, 0x56, 0x78}, {1})), 3,
                    "MOST150TraceControlMessage:ctor message too short", 0},
        FailureCase{"StatusBodyOf13", most150Record(240, 0, Bytes(13, 0)), 3,
                    "MOST150TraceStatusMessage:ctor message too short", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- control and status: fields, text and bytes back

struct LineCase {
  const char* name;
  Bytes record;
  const char* body;   // the line behind its date and time
};

class Most150Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Most150Lines, TextAndBytesBack) {
  const LineCase& c = GetParam();
  const auto message = decode(&MOST150TraceMessageBase::create, c.record);
  EXPECT_EQ(message->getFlagWord(), 0x0102);
  EXPECT_EQ(lineBody(*message), c.body);
  const Bytes expected = c.record;  // written back as it came
  EXPECT_EQ(written(*message), expected);
}

INSTANTIATE_TEST_SUITE_P(
    ControlAndStatus, Most150Lines,
    ::testing::Values(
        LineCase{"ControlWithoutData", most150Fixtures()[0].record,
                 "  M150 CTRL   | prio(05), target(1234), preAck(07), packetNum(09), source(5678), crc(9abc), "
                 "cack(de), data(-)"},
        LineCase{"ControlWithData", most150Fixtures()[1].record,
                 "  M150 CTRL   | prio(01), target(0002), preAck(03), packetNum(04), source(0005), crc(1234), "
                 "cack(56), data(a1.a2.a3)"},
        LineCase{"ControlPreTerminated", most150Fixtures()[2].record,
                 "  M150 CTRL   | PRE-TERMINATED, prio(01), target(0002), preAck(03), packetNum(04), source(0005), "
                 "data(aa.bb)"},
        // frame length 16 and 20 body bytes: trailer words, which the control line never shows
        LineCase{"ControlTrailerWordsNotShown",
                 most150Record(0, 0, withTail(kControlHead, {0x9A, 0xBC, 0xDE, 0x11, 0x22, 0x33, 0x44})),
                 "  M150 CTRL   | prio(05), target(1234), preAck(07), packetNum(09), source(5678), crc(9abc), "
                 "cack(de), data(-)"},
        // msgLength 0x20 announces 25 data bytes; the record holds two
        LineCase{"ControlDataCutToRecord",
                 most150Record(0, 0, withTail({0, 0x40, 0, 0, 5, 0x34, 0x12, 7, 0, 0x20, 9, 0x56, 0x78},
                                              {1, 2, 0x9A, 0xBC, 0xDE})),
                 "  M150 CTRL   | prio(05), target(1234), preAck(07), packetNum(09), source(5678), crc(9abc), "
                 "cack(de), data(01.02)"},
        LineCase{"Status", most150Fixtures()[3].record,
                 "  M150 STATUS | MPR(1234), MDC(5678), status1(0a), status2(0b), nodePos(0102), ts(0005)"},
        // a 14-byte body is written back without the two closing zero bytes it lacks; a wide ts
        // prints in full
        LineCase{"StatusShortBodyAndWideTs",
                 most150Record(240, 1, {0x12, 0x34, 1, 0, 2, 0, 3, 4, 5, 0, 0x12, 0x34, 0x56, 0x78}),
                 "  M150 STATUS | MPR(0001), MDC(0002), status1(03), status2(04), nodePos(0005), ts(12345678)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MOST150TraceControlMessage, FieldsChannelAndEquality) {
  const auto message = decode(&MOST150TraceMessageBase::create, most150Fixtures()[1].record);
  auto& control = dynamic_cast<MOST150TraceControlMessage&>(*message);
  EXPECT_EQ(control.getMostMessageType(), MOSTMSG_CTRL);
  EXPECT_EQ(control.getPriority(), 1);
  EXPECT_EQ(control.getTargetAddress(), 0x0002);
  EXPECT_EQ(control.getPreAck(), 3);
  EXPECT_EQ(control.getPacketNumber(), 4);
  EXPECT_EQ(control.getSourceAddress(), 5);
  EXPECT_EQ(control.getDataLength(), 3u);
  EXPECT_EQ(control.getCrc(), 0x1234);
  EXPECT_EQ(control.getCack(), 0x56);
  control.setModuleIndex(7);
  EXPECT_EQ(control.getChannelName(), "MOST150 CTRL");
  EXPECT_EQ(control.getChannelKey(), makeChannelKey(8, 1, 7));

  // Frame length and info word are not compared; the fields are.
  Bytes other = most150Fixtures()[1].record;
  other[18] = 0x7F;
  other[20] = 0x7F;
  EXPECT_TRUE(control.equals(*decode(&MOST150TraceMessageBase::create, other)));
  other[31] = 0x00;  // first data byte
  EXPECT_FALSE(control.equals(*decode(&MOST150TraceMessageBase::create, other)));
  EXPECT_FALSE(control.equals(*decode(&MOST150TraceMessageBase::create, most150Fixtures()[3].record)));
}

TEST(MOST150TraceControlMessage, PreTerminatedIsThreeBytesShorter) {
  const auto pre = decode(&MOST150TraceMessageBase::create, most150Fixtures()[2].record);
  const auto& control = dynamic_cast<const MOST150TraceControlMessage&>(*pre);
  EXPECT_TRUE(control.isPreTerminated());
  EXPECT_EQ(control.getCrc(), 0);
  EXPECT_EQ(control.getCack(), 0);
  // the same two data bytes in a frame that was not pre-terminated
  const auto full = decode(&MOST150TraceMessageBase::create,
                           most150Record(0, 0, withTail({0, 0x12, 0, 0, 1, 2, 0, 3, 0, 9, 4, 0, 5}, {0xAA, 0xBB, 0, 0, 0})));
  EXPECT_EQ(full->getLength(), pre->getLength() + 3);
  EXPECT_EQ(pre->getLength(), 31u);
}

TEST(MOST150TraceControlMessage, BuiltThroughSetters) {
  MOST150TraceControlMessage control;
  EXPECT_EQ(control.getTimeStamp(), 0u);
  EXPECT_EQ(control.getDataLength(), 0u);
  control.setStatus(0xFF);  // writers may set any status
  control.setTargetAddress(0xBEEF);
  control.setSourceAddress(0x0102);
  const uint8_t data[] = {1, 2, 3, 4};
  EXPECT_TRUE(control.setData(data, 4));
  EXPECT_EQ(control.getMsgLength(), 11);
  EXPECT_EQ(control.getLength(), 12u + 4 + 13 + 4 + 3);
  const Bytes bytes = written(control);
  EXPECT_EQ(bytes[15], 0xFF);
  EXPECT_EQ(bytes[23], 0xEF);  // target address, low byte first
  EXPECT_EQ(bytes[24], 0xBE);

  // A count the length word cannot hold is refused and changes nothing.
  const std::vector<uint8_t> huge(0xFFFF - 6, 0);
  EXPECT_FALSE(control.setData(huge.data(), huge.size()));
  EXPECT_EQ(control.getDataLength(), 4u);
  // The largest count the length word holds makes a record too long to write: refused.
  const std::vector<uint8_t> large(0xFFFF - 7, 0);
  EXPECT_TRUE(control.setData(large.data(), large.size()));
  std::vector<uint8_t> out;
  EXPECT_EQ(control.serialize(out, false, false), 0u);
  EXPECT_TRUE(out.empty());
}

TEST(MOST150TraceStatusMessage, RingStatusComesFromTheCommonPart) {
  for (uint8_t status : {0, 1, 2, 3}) {
    Bytes record = most150Fixtures()[3].record;
    record[15] = status;
    record[24] = 0xFF;  // status byte 1 does not count
    const auto message = decode(&MOST150TraceMessageBase::create, record);
    const auto& ring = dynamic_cast<const MOST150TraceStatusMessage&>(*message);
    EXPECT_EQ(ring.isLocked(), (status & 1) != 0);
    EXPECT_EQ(ring.isLightOn(), (status & 2) != 0);
    EXPECT_EQ(ring.getChannelKey(), makeChannelKey(8, 1, 0));
  }
}

TEST(MOST150TraceMessageBase, SharedPartAndStreamRestored) {
  const auto message = decode(&MOST150TraceMessageBase::create, most150Fixtures()[0].record);
  std::ostringstream shared;
  shared << std::setfill('*') << std::dec;
  shared << static_cast<const MOST150TraceMessageBase&>(*message);
  shared << 255 << std::setw(4) << 1;
  EXPECT_EQ(shared.str().substr(26), "  M150 CTRL   |255***1");

  std::ostringstream full;
  full << std::setfill('*') << std::uppercase;
  message->print(full);
  full << std::hex << 255 << std::setw(4) << 1;
  EXPECT_EQ(full.str().substr(full.str().size() - 6), "FF***1");
  EXPECT_EQ(getMost150KindTag(4), std::string());
}

}  // namespace

}  // namespace MOST150TraceMessageTest

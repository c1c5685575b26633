#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

#include "MessageTestCodec.h"
#include "WriterCapacityCheck.h"
#include "messages/core/BufferMismatchException.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MOST25TraceCutDataMessage.h"
#include "messages/most/MOST25TraceDataMessage.h"
#include "messages/most/MOST25TraceMessageBase.h"
#include "messages/most/MOST25TraceStatusMessage.h"
#include "messages/core/MessageIds.h"

namespace MOST25TraceMessageTest {

using namespace msgtest;

namespace {

constexpr uint64_t kTime = 1'500'000'123'456ull;

Bytes most25Record(uint8_t kind, uint8_t status, const Bytes& body, uint16_t flagWord = 0x0102) {
  Bytes payload{kind, status, 0, 0};
  payload.insert(payload.end(), body.begin(), body.end());
  return buildRecord(MSGID_MOST25, kTime, payload, flagWord);
}

// A control or data frame body: byte 0, target low byte first, MOST length word, source,
// data, CRC, reserved, acknowledge byte, then any extra bytes.
Bytes frameBody(uint8_t first, uint16_t target, uint16_t msgLength, uint16_t source, const Bytes& data, uint16_t crc,
                uint8_t ack, const Bytes& extra = {}) {
  Bytes b{first, static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8), 0};
  append16(b, msgLength);
  append8(b, 0);
  append16(b, source);
  b.insert(b.end(), data.begin(), data.end());
  append16(b, crc);
  append8(b, 0);
  append8(b, ack);
  b.insert(b.end(), extra.begin(), extra.end());
  return b;
}

Bytes statusBody(uint8_t mpr, uint8_t sbc, uint8_t status1, uint8_t freeBytes, uint8_t width, uint8_t label,
                 const Bytes& extra = {}) {
  Bytes b{0, 12, mpr, sbc, status1, freeBytes, width, label, 0, 0, 0, 0};
  b.insert(b.end(), extra.begin(), extra.end());
  return b;
}

Bytes withoutLast(const Bytes& b, size_t n) { return Bytes(b.begin(), b.end() - static_cast<std::ptrdiff_t>(n)); }

struct Most25Case {
  const char* name;
  uint8_t kind;
  Bytes body;
  const char* text;  // the line after the date and time
  const char* channelName;
  size_t dataLength;
  uint16_t trailerWord1;
  uint16_t trailerWord2;
};

const Bytes kTrailer{0x11, 0x11, 0x22, 0x22};

const Most25Case kCases[] = {
    {"ControlWithoutData", MOSTMSG_CTRL, frameBody(0x0F, 0x1234, 7, 0x00AB, {}, 0xBEEF, 0x5A),
     "  M25 CTRL    | mType(0f), target(1234), source(00ab), crc(beef), ack(5a), data(-)", "MOST25 CTRL", 0, 0, 0},
    {"ControlThreeBytesJoinedByDots", MOSTMSG_CTRL, frameBody(1, 0x0401, 10, 0x0100, {0x01, 0xA2, 0x03}, 0x0001, 0),
     "  M25 CTRL    | mType(01), target(0401), source(0100), crc(0001), ack(00), data(01.a2.03)", "MOST25 CTRL", 3, 0,
     0},
    {"ControlOneByteNoDot", MOSTMSG_CTRL, frameBody(2, 0xFFFF, 8, 0xFFFF, {0xFF}, 0xFFFF, 0xFF),
     "  M25 CTRL    | mType(02), target(ffff), source(ffff), crc(ffff), ack(ff), data(ff)", "MOST25 CTRL", 1, 0, 0},
    // Below 8 the MOST length word announces no data: the bytes behind the source are CRC and
    // acknowledge byte.
    {"ControlLengthWordBelowSeven", MOSTMSG_CTRL, frameBody(3, 1, 0, 2, {}, 0x1234, 1),
     "  M25 CTRL    | mType(03), target(0001), source(0002), crc(1234), ack(01), data(-)", "MOST25 CTRL", 0, 0, 0},
    // A length word announcing more than the record holds gives the data present.
    {"ControlAnnouncesMoreThanPresent", MOSTMSG_CTRL, frameBody(4, 5, 200, 6, {0xAA, 0xBB}, 0x0C0D, 0x0E),
     "  M25 CTRL    | mType(04), target(0005), source(0006), crc(0c0d), ack(0e), data(aa.bb)", "MOST25 CTRL", 2, 0, 0},
    {"ControlWithTrailerWords", MOSTMSG_CTRL, frameBody(5, 0x1234, 9, 7, {0x10, 0x20}, 0x3344, 0x55, kTrailer),
     "  M25 CTRL    | [1111, 2222] mType(05), target(1234), source(0007), crc(3344), ack(55), data(10.20)",
     "MOST25 CTRL", 2, 0x1111, 0x2222},
    {"ControlTrailerWithOneZeroWordNotShown", MOSTMSG_CTRL, frameBody(5, 1, 7, 2, {}, 3, 4, {0, 0, 0x22, 0x22}),
     "  M25 CTRL    | mType(05), target(0001), source(0002), crc(0003), ack(04), data(-)", "MOST25 CTRL", 0, 0,
     0x2222},
    // Fewer than four extra bytes are no trailer, but they are written back like any other.
    {"ControlTwoExtraBytesIgnored", MOSTMSG_CTRL, frameBody(6, 1, 7, 2, {}, 3, 4, {0x99, 0x99}),
     "  M25 CTRL    | mType(06), target(0001), source(0002), crc(0003), ack(04), data(-)", "MOST25 CTRL", 0, 0, 0},
    {"DataBytesSeparatedBySpaces", MOSTMSG_DATA, frameBody(0, 0x2301, 10, 0x0F00, {0x0A, 0x0B, 0xFC}, 0x1111, 0x22),
     "  M25 DATA    | target(2301), source(0f00), data(0a 0b fc)", "MOST25 MDP", 3, 0, 0},
    {"DataWithoutData", MOSTMSG_DATA, frameBody(0, 1, 7, 2, {}, 3, 4),
     "  M25 DATA    | target(0001), source(0002), data(-)", "MOST25 MDP", 0, 0, 0},
    // A data record may end after the CRC: acknowledge byte 0, written back as short as it came
    // (written as a whole frame, the record kept the length word and grew with every write).
    {"DataEndingAfterCrc", MOSTMSG_DATA, withoutLast(frameBody(0, 1, 9, 2, {7, 8}, 0x0304, 0), 2),
     "  M25 DATA    | target(0001), source(0002), data(07 08)", "MOST25 MDP", 2, 0, 0},
    {"DataWithTrailerWords", MOSTMSG_DATA, frameBody(0, 1, 8, 2, {0x42}, 3, 4, {0xAB, 0xCD, 0xEF, 0x01}),
     "  M25 DATA    | [abcd, ef01] target(0001), source(0002), data(42)", "MOST25 MDP", 1, 0xABCD, 0xEF01},
    // A length word announcing more data than the record holds, reserved bytes that are not 0
    // and a frame cut after the CRC's reserved byte: all written back as they came.
    {"DataOverstatedAndReservedBytesSet", MOSTMSG_DATA, Bytes{0x77, 1, 0, 0x66, 0, 200, 0x55, 0, 2, 7, 8, 3, 4, 0x44},
     "  M25 DATA    | target(0001), source(0002), data(07 08 03)", "MOST25 MDP", 3, 0, 0},
    {"CutDataToTheEnd", MOSTMSG_CUT_DATA, Bytes{0, 0x34, 0x12, 0, 0, 50, 0, 0x56, 0x78, 1, 2, 3, 4, 5},
     "  M25 DATA    | Cut message, target=1234, source=5678, data=(01 02 03 04 05), numCutBytes=e", "MOST25 MDP", 5, 0,
     0},
    {"CutDataNineBytesNoData", MOSTMSG_CUT_DATA, Bytes{0, 0x34, 0x12, 0, 0, 7, 0, 0x56, 0x78},
     "  M25 DATA    | Cut message, target=1234, source=5678, data=(-), numCutBytes=9", "MOST25 MDP", 0, 0, 0},
    {"CutDataTwoBytesLeavesAllZero", MOSTMSG_CUT_DATA, Bytes{0, 0x34},
     "  M25 DATA    | Cut message, target=0000, source=0000, data=(-), numCutBytes=2", "MOST25 MDP", 0, 0, 0},
    {"CutDataEmptyBody", MOSTMSG_CUT_DATA, Bytes{},
     "  M25 DATA    | Cut message, target=0000, source=0000, data=(-), numCutBytes=0", "MOST25 MDP", 0, 0, 0},
    {"Status", MOSTMSG_STATUS, statusBody(0x0A, 0x0B, 0x03, 0x1C, 0x02, 0xFE),
     "  M25 STATUS  | MPR(0a), SBC(0b), status1(03), freeBytes(1c), channelWidth(02), channelLabel(fe)",
     "MOST25 CTRL", 0, 0, 0},
    {"StatusWithTrailerWords", MOSTMSG_STATUS, statusBody(1, 2, 0, 4, 5, 6, {0, 1, 0, 2}),
     "  M25 STATUS  | [0001, 0002] MPR(01), SBC(02), status1(00), freeBytes(04), channelWidth(05), channelLabel(06)",
     "MOST25 CTRL", 0, 1, 2},
};

size_t dataLengthOf(const MessageBase& m) {
  if (auto* c = dynamic_cast<const MOST25TraceControlMessage*>(&m)) return c->getDataLength();
  if (auto* d = dynamic_cast<const MOST25TraceDataMessage*>(&m)) return d->getDataLength();
  if (auto* d = dynamic_cast<const MOST25TraceCutDataMessage*>(&m)) return d->getDataLength();
  return 0;
}

class Most25Decode : public ::testing::TestWithParam<Most25Case> {};

TEST_P(Most25Decode, FieldsTextAndBytesBack) {
  const Most25Case& c = GetParam();
  const Bytes record = most25Record(c.kind, 2, c.body);
  const auto message = decode(&MOST25TraceMessageBase::create, record);
  const auto& most = dynamic_cast<const MOST25TraceMessageBase&>(*message);
  EXPECT_EQ(most.getMessageId(), MSGID_MOST25);
  EXPECT_EQ(most.getMostMessageType(), c.kind);
  EXPECT_EQ(most.getStatus(), 2);
  EXPECT_EQ(most.getTimeStamp(), kTime);
  EXPECT_EQ(most.getFlagWord(), 0x0102);
  EXPECT_EQ(most.getTrailerWord1(), c.trailerWord1);
  EXPECT_EQ(most.getTrailerWord2(), c.trailerWord2);
  EXPECT_EQ(dataLengthOf(most), c.dataLength);
  EXPECT_EQ(most.getChannelName(), c.channelName);
  EXPECT_EQ(lineBody(most), c.text);
  EXPECT_EQ(printed(most), most.toString());

  // Written back byte for byte: trailer words, extra and reserved bytes and a frame cut short
  // included.
  const Bytes expected = record;
  EXPECT_EQ(written(most), expected);
  EXPECT_EQ(most.getLength() + 2, expected.size());
  expectWritesRecordOrNothing(most);
  // What was written decodes to an equal message.
  const auto again = decode(&MOST25TraceMessageBase::create, expected);
  EXPECT_TRUE(again->equals(most));
  EXPECT_TRUE(most.clone()->equals(most));
  EXPECT_EQ(most.clone()->toString(), most.toString());
}

TEST_P(Most25Decode, TruncatedAndLyingRecordsAreRefusedCleanly) {
  expectTruncationSafe(most25Record(GetParam().kind, 1, GetParam().body));
}

INSTANTIATE_TEST_SUITE_P(Records, Most25Decode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MOST25TraceMessage, RoundTripThroughTheRegistry) {
  expectRecordRoundTrip(most25Record(MOSTMSG_CTRL, 3, frameBody(9, 0x1234, 9, 7, {1, 2}, 3, 4), 0xA5A5));
  expectRecordRoundTrip(most25Record(MOSTMSG_DATA, 0, frameBody(0, 1, 10, 2, {1, 2, 3}, 3, 4)));
  expectRecordRoundTrip(most25Record(MOSTMSG_CUT_DATA, 1, Bytes{0, 1, 2, 0, 0, 20, 0, 3, 4, 9, 9, 9}));
  expectRecordRoundTrip(most25Record(MOSTMSG_STATUS, 0, statusBody(1, 2, 3, 4, 5, 6)));
}

TEST(MOST25TraceMessage, ControlFrameWithoutDataHasItsLengths) {
  const Bytes record = most25Record(MOSTMSG_CTRL, 0, frameBody(0, 0x1234, 7, 0, {}, 0xC0DE, 0xAC));
  ASSERT_EQ(record.size(), 31u);
  const auto message = decode(&MOST25TraceMessageBase::create, record);
  const auto& ctrl = dynamic_cast<const MOST25TraceControlMessage&>(*message);
  EXPECT_EQ(ctrl.getData(), nullptr);
  EXPECT_EQ(ctrl.getCrc(), 0xC0DE);
  EXPECT_EQ(ctrl.getAck(), 0xAC);
  EXPECT_EQ(ctrl.getTargetAddress(), 0x1234);
  EXPECT_EQ(ctrl.getLength(), 29u);
  // The target address goes back low byte first.
  const Bytes back = written(ctrl);
  EXPECT_EQ(back[19], 0x34);
  EXPECT_EQ(back[20], 0x12);
}

struct FailureCase {
  const char* name;
  Bytes record;
  int code;
  const char* text;
  int value;
};

Bytes withLengthWord(Bytes record, uint16_t length) {
  writeUInt16BE(record.data(), length);
  return record;
}

TEST(MOST25TraceMessage, RefusedRecords) {
  const Bytes control = most25Record(MOSTMSG_CTRL, 0, frameBody(0, 1, 7, 2, {}, 3, 4));
  const FailureCase cases[] = {
      {"17 bytes", Bytes(control.begin(), control.begin() + 17), 3, "MOST25 message too short", 0},
      {"length word of 17 bytes", withLengthWord(Bytes(control.begin(), control.begin() + 17), 15), 3,
       "MOST25 message too short", 0},
      {"length word past the bytes", withLengthWord(control, static_cast<uint16_t>(control.size() - 1)), 3,
       "MOST25 message too short", 0},
      {"control body empty", most25Record(MOSTMSG_CTRL, 0, {}), 3, "MOST25TraceControlMessage message too short", 0},
      {"control body 12 bytes", most25Record(MOSTMSG_CTRL, 0, Bytes(12, 0)), 3,
       "MOST25TraceControlMessage message too short", 0},
      {"data body 10 bytes", most25Record(MOSTMSG_DATA, 0, Bytes(10, 0)), 3,
       "MOST25TraceDataMessage message too short", 0},
      {"status body 11 bytes", most25Record(MOSTMSG_STATUS, 0, Bytes(11, 0)), 3,
       "MOST25TraceStatusMessage message too short", 0},
      {"MOST150 kind", most25Record(MOSTMSG_ETHERNET, 0, Bytes(20, 0)), 2, "mostmsgType_t", 2},
      {"kind 255", most25Record(255, 0, Bytes(20, 0)), 2, "mostmsgType_t", 255},
      {"status 4", most25Record(MOSTMSG_CTRL, 4, frameBody(0, 1, 7, 2, {}, 3, 4)), 2,
       "MOST25TraceMessageBase::status_t", 4},
      // The status is checked before the body.
      {"status 4 with short body", most25Record(MOSTMSG_STATUS, 4, {}), 2, "MOST25TraceMessageBase::status_t", 4},
      {"status 0x80", most25Record(MOSTMSG_CUT_DATA, 0x80, {}), 2, "MOST25TraceMessageBase::status_t", 0x80},
  };
  for (const FailureCase& c : cases) {
    const Failure f = failure(&MOST25TraceMessageBase::create, c.record);
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.text, c.text) << c.name;
    EXPECT_EQ(f.value, c.value) << c.name;
  }
}

TEST(MOST25TraceMessage, EqualityIgnoresTimeStatusAndTrailer) {
  auto decodeBody = [](uint8_t kind, uint8_t status, const Bytes& body, uint16_t flagWord = 0) {
    Bytes record = most25Record(kind, status, body, flagWord);
    writeUInt64BE(record.data() + 6, status * 1000u);
    return decode(&MOST25TraceMessageBase::create, record);
  };
  const Bytes frame = frameBody(1, 2, 9, 3, {4, 5}, 6, 7);
  const auto ctrl = decodeBody(MOSTMSG_CTRL, 0, frame);
  EXPECT_TRUE(ctrl->equals(*decodeBody(MOSTMSG_CTRL, 3, frame, 0xFFFF)));
  Bytes withTrailer = frame;
  withTrailer.insert(withTrailer.end(), kTrailer.begin(), kTrailer.end());
  EXPECT_TRUE(ctrl->equals(*decodeBody(MOSTMSG_CTRL, 1, withTrailer)));
  EXPECT_FALSE(ctrl->equals(*decodeBody(MOSTMSG_CTRL, 0, frameBody(1, 2, 9, 3, {4, 6}, 6, 7))));
  EXPECT_FALSE(ctrl->equals(*decodeBody(MOSTMSG_CTRL, 0, frameBody(1, 2, 9, 3, {4, 5}, 6, 8))));
  EXPECT_FALSE(ctrl->equals(*decodeBody(MOSTMSG_CTRL, 0, frameBody(9, 2, 9, 3, {4, 5}, 6, 7))));
  // Same bytes, other kind: another class, never equal.
  const auto data = decodeBody(MOSTMSG_DATA, 0, frame);
  EXPECT_FALSE(ctrl->equals(*data));
  EXPECT_FALSE(data->equals(*ctrl));
  // Data frames compare addresses, length word and data, not CRC or acknowledge byte.
  EXPECT_TRUE(data->equals(*decodeBody(MOSTMSG_DATA, 0, frameBody(0, 2, 9, 3, {4, 5}, 0x99, 0x98))));
  const Bytes cutBody{0, 2, 0, 0, 0, 9, 0, 0, 3, 4, 5};
  EXPECT_FALSE(data->equals(*decodeBody(MOSTMSG_CUT_DATA, 0, cutBody)));
  EXPECT_TRUE(decodeBody(MOSTMSG_CUT_DATA, 0, cutBody)->equals(*decodeBody(MOSTMSG_CUT_DATA, 2, cutBody)));
  const auto status = decodeBody(MOSTMSG_STATUS, 0, statusBody(1, 2, 3, 4, 5, 6));
  EXPECT_TRUE(status->equals(*decodeBody(MOSTMSG_STATUS, 1, statusBody(1, 2, 3, 4, 5, 6, kTrailer))));
  EXPECT_FALSE(status->equals(*decodeBody(MOSTMSG_STATUS, 0, statusBody(1, 2, 3, 4, 5, 7))));
}

TEST(MOST25TraceMessage, ChannelKeysGroupControlWithStatusAndDataWithCutData) {
  const auto ctrl = decode(&MOST25TraceMessageBase::create, most25Record(MOSTMSG_CTRL, 0, frameBody(0, 1, 7, 2, {}, 3, 4)));
  const auto data = decode(&MOST25TraceMessageBase::create, most25Record(MOSTMSG_DATA, 0, frameBody(0, 1, 7, 2, {}, 3, 4)));
  const auto cut = decode(&MOST25TraceMessageBase::create, most25Record(MOSTMSG_CUT_DATA, 0, {}));
  const auto status = decode(&MOST25TraceMessageBase::create, most25Record(MOSTMSG_STATUS, 0, statusBody(0, 0, 0, 0, 0, 0)));
  for (MessageBase* m : {ctrl.get(), data.get(), cut.get(), status.get()}) m->setModuleIndex(7);
  EXPECT_EQ(ctrl->getChannelKey(), makeChannelKey(BUSID_MOST25, 1, 7));
  EXPECT_EQ(status->getChannelKey(), ctrl->getChannelKey());
  EXPECT_EQ(data->getChannelKey(), makeChannelKey(BUSID_MOST25, 3, 7));
  EXPECT_EQ(cut->getChannelKey(), data->getChannelKey());
  EXPECT_NE(ctrl->getChannelKey(), data->getChannelKey());
  // The base's own channel, for a MOST25 record of no particular kind.
  const auto& base = dynamic_cast<const MOST25TraceMessageBase&>(*ctrl);
  EXPECT_EQ(base.MOST25TraceMessageBase::getChannelName(), "MOST25");
  EXPECT_EQ(base.MOST25TraceMessageBase::getChannelKey(), makeChannelKey(BUSID_MOST25, 255, 7));
  ctrl->shiftChannel(4);
  EXPECT_EQ(ctrl->getChannelKey(), makeChannelKey(BUSID_MOST25, 1, 7));
}

TEST(MOST25TraceMessage, StatusBits) {
  const auto decodeStatus1 = [](uint8_t status1) {
    const auto m = decode(&MOST25TraceMessageBase::create,
                          most25Record(MOSTMSG_STATUS, 0, statusBody(0, 0, status1, 0, 0, 0)));
    const auto& s = dynamic_cast<const MOST25TraceStatusMessage&>(*m);
    return std::make_pair(s.isLocked(), s.isLightOn());
  };
  EXPECT_EQ(decodeStatus1(0x00), std::make_pair(false, false));
  EXPECT_EQ(decodeStatus1(0x01), std::make_pair(true, false));
  EXPECT_EQ(decodeStatus1(0x02), std::make_pair(false, true));
  EXPECT_EQ(decodeStatus1(0xFF), std::make_pair(true, true));
}

TEST(MOST25TraceMessage, ControlMessageBuiltThroughSetters) {
  MOST25TraceControlMessage ctrl;
  EXPECT_EQ(ctrl.getTimeStamp(), 0u);
  EXPECT_EQ(ctrl.getMostMessageType(), MOSTMSG_CTRL);
  EXPECT_EQ(ctrl.getStatus(), 0);
  EXPECT_EQ(ctrl.getData(), nullptr);
  EXPECT_EQ(ctrl.getLength(), 29u);

  const uint8_t data[] = {0xDE, 0xAD, 0xBE, 0xEF};
  ctrl.setRType(0x21);
  ctrl.setTargetAddress(0x0102);
  ctrl.setSourceAddress(0x0304);
  ctrl.setStatus(3);
  ctrl.setData(data, sizeof data);
  ctrl.setTimeStamp(kTime);
  EXPECT_EQ(ctrl.getMsgLength(), 11);
  EXPECT_EQ(ctrl.getDataLength(), 4u);
  expectWritesRecordOrNothing(ctrl);
  EXPECT_EQ(written(ctrl),
            most25Record(MOSTMSG_CTRL, 3, frameBody(0x21, 0x0102, 11, 0x0304, {0xDE, 0xAD, 0xBE, 0xEF}, 0, 0), 0));
  const auto back = decode(&MOST25TraceMessageBase::create, written(ctrl));
  EXPECT_TRUE(back->equals(ctrl));

  // A writer may carry any status and kind byte; the line then has no tag.
  ctrl.setStatus(9);
  ctrl.setMostMessageType(0x42);
  EXPECT_EQ(lineBody(ctrl).substr(0, 10), "   mType(2");
  EXPECT_EQ(written(ctrl)[14], 0x42);
  EXPECT_EQ(written(ctrl)[15], 9);

  // The MOST length word is kept as set: a record written from a decoded message keeps the
  // logger's word even where it disagrees with the data.
  ctrl.setData(nullptr, 0);
  EXPECT_EQ(ctrl.getMsgLength(), 7);
  EXPECT_EQ(ctrl.getData(), nullptr);
}

TEST(MOST25TraceMessage, DataBeyondOneRecordIsRefusedNotCut) {
  MOST25TraceControlMessage ctrl;
  const Bytes largest(65535 - 29, 0x11);
  ctrl.setData(largest.data(), largest.size());
  EXPECT_EQ(ctrl.getLength(), 65535u);
  EXPECT_EQ(written(ctrl).size(), 65537u);

  const Bytes tooMany(largest.size() + 1, 0x22);
  EXPECT_THROW(ctrl.setData(tooMany.data(), tooMany.size()), BufferMismatchException);
  EXPECT_EQ(ctrl.getDataLength(), largest.size()) << "the message stays as it was";
  EXPECT_EQ(ctrl.getMsgLength(), static_cast<uint16_t>(largest.size() + 7));
}

TEST(MOST25TraceMessage, PrintLeavesStreamAsItWas) {
  const auto status = decode(&MOST25TraceMessageBase::create,
                             most25Record(MOSTMSG_STATUS, 0, statusBody(1, 2, 3, 4, 5, 6, kTrailer)));
  const auto data = decode(&MOST25TraceMessageBase::create,
                           most25Record(MOSTMSG_DATA, 0, frameBody(0, 1, 9, 2, {3, 4}, 5, 6, kTrailer)));
  for (const MessageBase* m : {status.get(), data.get()}) {
    std::ostringstream ss;
    ss << std::uppercase << std::setfill('*') << std::showbase;
    m->print(ss);
    ss << ' ' << std::setw(5) << 10;
    EXPECT_EQ(ss.str().substr(ss.str().size() - 6), " ***10");
    EXPECT_EQ(ss.str().find("0X"), std::string::npos) << "no base prefix inside the line";
    EXPECT_NE(ss.str().find("[1111, 2222]"), std::string::npos) << "lower-case hexadecimal inside the line";
  }
}

}  // namespace

}  // namespace MOST25TraceMessageTest

/*
 * Pins how an MII trace record becomes a message and turns back into bytes: decoded fields,
 * printed line, rewritten record, refusal of short input, and equality. Raw payloads are assembled
 * by hand, so their count may disagree with the frame they carry. A table of such payloads runs
 * through the factory, and the getters, the text and the written record are compared with the row.
 * The plain tests after it cover what a row can't show, such as channel wrap-around and the
 * stream's settings after printing.
 */
#include "messages/ethernet/MIITraceMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"

namespace MIITraceMessageTest {

using namespace msgtest;

namespace {

// Lays out 12 fixed bytes (nTS 2, channel, kind, direction, quality, reserved 3, status, count 2)
// and then the frame. count is passed apart from frame, so a case can announce 3 bytes and supply
// 2, or announce 1 and supply 2.
Bytes miiPayload(uint16_t nts, uint8_t channel, uint8_t kind, uint8_t direction, uint8_t quality, uint8_t status,
                 uint16_t count, const Bytes& frame, const Bytes& reserved = {0, 0, 0}) {
  Bytes b;
  append16(b, nts);
  b.insert(b.end(), {channel, kind, direction, quality});
  b.insert(b.end(), reserved.begin(), reserved.end());
  append8(b, status);
  append16(b, count);
  b.insert(b.end(), frame.begin(), frame.end());
  return b;
}

struct MiiCase {
  const char* name;
  Bytes payload;
  uint16_t nts;
  uint8_t channel, kind, direction, quality, status;
  Bytes frame;
  const char* body;
  Bytes writtenPayload;  // empty: the payload itself
};

class MiiDecode : public ::testing::TestWithParam<MiiCase> {};

TEST_P(MiiDecode, FieldsTextAndBytesBack) {
  const MiiCase& c = GetParam();
  const auto message = decode(&MIITraceMessage::create, buildRecord(MSGID_MII, 1'500'000, c.payload, 0x0303));
  const auto& mii = dynamic_cast<const MIITraceMessage&>(*message);
  EXPECT_EQ(mii.nTS, c.nts);
  EXPECT_EQ(mii.getChannel(), c.channel);
  EXPECT_EQ(mii.kind, c.kind);
  EXPECT_EQ(mii.direction, c.direction);
  EXPECT_EQ(mii.quality, c.quality);
  EXPECT_EQ(mii.status, c.status);
  EXPECT_EQ(mii.getFrame(), c.frame);
  EXPECT_EQ(mii.getFlagWord(), 0x0303);
  EXPECT_EQ(lineBody(mii), c.body);
  // Reserved bytes come back as zeros, direction 0x80 as 1, and bytes past count not at all, so
  // those rows name their own written payload.
  EXPECT_EQ(written(mii),
            buildRecord(MSGID_MII, 1'500'000, c.writtenPayload.empty() ? c.payload : c.writtenPayload, 0x0303));
}

// The printed number is the channel plus one (254 gives #255), and nTS is hex without padding. The
// row with kind 1 prints no bracketed details.
INSTANTIATE_TEST_SUITE_P(
    Records, MiiDecode,
    ::testing::Values(
        MiiCase{"EmptyFrame", miiPayload(0xAB, 0, 0, 0, 1, 2, 0, {}), 0xAB, 0, 0, 0, 1, 2, {},
                "  MII #1      | RX [Standard] nTS=AB, quality=0x01, status=0x02, ", {}},
        MiiCase{"FrameBytesUpperCase", miiPayload(0x1F2, 3, 0, 1, 0xFE, 0x0A, 3, {0x0A, 0xBC, 0x00}), 0x1F2, 3, 0,
                1, 0xFE, 0x0A, {0x0A, 0xBC, 0x00},
                "  MII #4      | TX [Standard] nTS=1F2, quality=0xFE, status=0x0A, 0A BC 00", {}},
        MiiCase{"DirectionAndReservedNormalised", miiPayload(1, 0, 0, 0x80, 0, 0, 1, {0x55}, {9, 9, 9}), 1, 0, 0, 1, 0,
                0, {0x55}, "  MII #1      | TX [Standard] nTS=1, quality=0x00, status=0x00, 55",
                miiPayload(1, 0, 0, 1, 0, 0, 1, {0x55})},
        MiiCase{"OtherKindPrintsNoDetails", miiPayload(1, 254, 1, 0, 7, 7, 1, {0x55}), 1, 254, 1, 0, 7, 7, {0x55},
                "  MII #255    | RX", {}},
        MiiCase{"BytesBehindTheFrameAreDropped", miiPayload(1, 0, 0, 0, 0, 0, 1, {0x55, 0x66}), 1, 0, 0, 0, 0, 0,
                {0x55}, "  MII #1      | RX [Standard] nTS=1, quality=0x00, status=0x00, 55",
                miiPayload(1, 0, 0, 0, 0, 0, 1, {0x55})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MIITraceMessage, ShortAndHostileRecordsAreRefused) {
  const Bytes full = buildRecord(MSGID_MII, 1, miiPayload(0, 0, 0, 0, 0, 0, 2, {1, 2}));
  // Runs over the proper prefixes, the empty one included; n stops before the complete record.
  for (size_t n = 0; n < full.size(); ++n) {
    const Failure f = failure(&MIITraceMessage::create, Bytes(full.begin(), full.begin() + n));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "MIITraceMessage message too short") << n;
  }
  // A frame count beyond the record's length word, even with bytes behind the record.
  Bytes twoRecords = buildRecord(MSGID_MII, 1, miiPayload(0, 0, 0, 0, 0, 0, 3, {1, 2}));
  // This record puts real bytes where the missing third frame byte would be, so checking against
  // the buffer's end alone would read into it.
  const Bytes next = buildRecord(MSGID_MII, 1, miiPayload(0, 0, 0, 0, 0, 0, 0, {}));
  twoRecords.insert(twoRecords.end(), next.begin(), next.end());
  EXPECT_EQ(failure(&MIITraceMessage::create, twoRecords).code, 3);
}

TEST(MIITraceMessage, ChannelEqualityAndStream) {
  const Bytes frame{1, 2};
  const auto* f = frame.data();
  MIITraceMessage m(10, 5, 0, 0, 0, 1, 2, f, f + 2);
  m.setModuleIndex(4);
  // The name shows the channel as stored, 0, where the printed line would show #1.
  EXPECT_EQ(m.getChannelName(), "MII #0");
  EXPECT_EQ(m.getChannelKey(), makeChannelKey(19, 0, 4));
  EXPECT_TRUE(m.equals(MIITraceMessage(10, 5, 0, 0, 1, 9, 9, f, f + 2)));  // direction, quality, status ignored
  // From here one compared property differs at a time: time stamp, nTS, channel, kind, then frame
  // length.
  EXPECT_FALSE(m.equals(MIITraceMessage(11, 5, 0, 0, 0, 1, 2, f, f + 2)));
  EXPECT_FALSE(m.equals(MIITraceMessage(10, 6, 0, 0, 0, 1, 2, f, f + 2)));
  EXPECT_FALSE(m.equals(MIITraceMessage(10, 5, 1, 0, 0, 1, 2, f, f + 2)));
  EXPECT_FALSE(m.equals(MIITraceMessage(10, 5, 0, 1, 0, 1, 2, f, f + 2)));
  EXPECT_FALSE(m.equals(MIITraceMessage(10, 5, 0, 0, 0, 1, 2, f, f + 1)));
  EXPECT_TRUE(m.clone()->equals(m));
  // The channel is one byte, so 0 - 1 wraps to 255.
  m.shiftChannel(-1);
  EXPECT_EQ(m.getChannel(), 255);

  std::ostringstream ss;
  ss << std::setfill('*') << std::left;
  m.print(ss);
  // Gives 7** only if print leaves left alignment and the '*' fill in force.
  ss << std::setw(3) << 7;
  EXPECT_EQ(ss.str().substr(ss.str().size() - 3), "7**");
}

TEST(MIITraceMessage, TruncationSweepAndRoundTrip) {
  expectTruncationSafe(buildRecord(MSGID_MII, 1, miiPayload(1, 2, 0, 1, 3, 4, 0, {})));
  expectTruncationSafe(buildRecord(MSGID_MII, 1, miiPayload(1, 2, 0, 1, 3, 4, 4, {1, 2, 3, 4})));
  expectRecordRoundTrip(buildRecord(MSGID_MII, 1'500'000, miiPayload(0x1234, 2, 0, 1, 3, 4, 3, {7, 8, 9}), 0x0101));
}

}  // namespace

}  // namespace MIITraceMessageTest

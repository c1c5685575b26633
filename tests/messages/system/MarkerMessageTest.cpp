/*
 * Checks the marker record, which comes in three forms: a bare header of 14 bytes, 16 bytes with a
 * number, and 24 or more with number and marker time. Each form is decoded through
 * MarkerMessage::create, printed and written back byte for byte. Further tests cover refused
 * lengths, equality, buffers that are too small and the fixed channel of the logger.
 */
#include "messages/system/MarkerMessage.h"

#include <gtest/gtest.h>

#include "MessageTestCodec.h"
#include "messages/core/MessageIds.h"

namespace MarkerMessageTest {

using namespace msgtest;

namespace {

struct MarkerCase {
  const char* name;
  Bytes payload;
  uint16_t number;
  uint64_t markerTime;
  const char* body;  // text line after the date and time
};

class MarkerDecode : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerDecode, FieldsTextAndFullRecordBack) {
  const MarkerCase& c = GetParam();
  // The record's own time stamp, 1.5 seconds in microseconds, begins the printed line and is
  // separate from the marker time in the payload.
  const Bytes bytes = buildRecord(MSGID_MARKER, 1'500'000, c.payload, 0x1234);
  const auto message = decode(&MarkerMessage::create, bytes);
  const auto& marker = dynamic_cast<const MarkerMessage&>(*message);
  EXPECT_EQ(marker.getMarkerNumber(), c.number);
  EXPECT_EQ(marker.getMarkerTime(), c.markerTime);
  EXPECT_EQ(marker.getTimeStamp(), 1'500'000u);
  EXPECT_EQ(marker.getFlagWord(), 0x1234);
  EXPECT_EQ(marker.toString(), std::string("1970-01-01 00:00:01.500000") + c.body);
  EXPECT_EQ(printed(marker), marker.toString());

  // Written back as it came: a short form stays short, bytes behind the full form stay.
  EXPECT_EQ(written(marker), bytes);
}

// Payloads are big-endian: 0x16E360 is 1500000 microseconds and 01 00 is marker 256. Number 0
// prints neither number nor time, even where a marker time was decoded.
INSTANTIATE_TEST_SUITE_P(
    Forms, MarkerDecode,
    ::testing::Values(MarkerCase{"BareHeader", {}, 0, 0, "  MARKER"},
                      MarkerCase{"NumberOnly", {0x00, 0x05}, 5, 0, "  MARKER      | #5  1970-01-01 00:00:00.000000"},
                      MarkerCase{"Full",
                                 {0x00, 0x07, 0, 0, 0, 0, 0, 0x16, 0xE3, 0x60},
                                 7,
                                 1'500'000,
                                 "  MARKER      | #7  1970-01-01 00:00:01.500000"},
                      MarkerCase{"LongerRecordReadsFirst24Bytes",
                                 {0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x01, 9, 9, 9, 9, 9, 9},
                                 256,
                                 1,
                                 "  MARKER      | #256  1970-01-01 00:00:00.000001"},
                      MarkerCase{
                          "FullWithNumberZeroPrintsNoTime", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, 0, 1, "  MARKER"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkerMessage, EveryOtherLengthIsInvalid) {
  const Bytes full = buildRecord(MSGID_MARKER, 1, Bytes(10, 0x11), 0);
  for (uint32_t n = 0; n < full.size(); ++n) {
    // 14 and 16 are the two short forms. The other lengths below 24, such as 15 or 23, end inside
    // a field and are refused with code 3.
    if (n == 14 || n == 16) continue;
    const Failure f = failure(&MarkerMessage::create, Bytes(full.begin(), full.begin() + n));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "Invalid MarkerMessage length") << n;
  }
}

TEST(MarkerMessage, EqualityIsByNumberOnly) {
  const MarkerMessage a(7, 100, 1);
  const MarkerMessage b(7, 200, 2);
  const MarkerMessage c(8, 100, 1);
  EXPECT_TRUE(a.equals(b));
  EXPECT_FALSE(a.equals(c));
  const std::unique_ptr<MessageBase> copy = a.clone();
  EXPECT_TRUE(copy->equals(a));
  // The time is checked by itself because equals ignores it and would accept a copy that lost it.
  EXPECT_EQ(dynamic_cast<const MarkerMessage&>(*copy).getMarkerTime(), 100u);
}

TEST(MarkerMessage, TooSmallBufferWritesNothing) {
  const MarkerMessage marker(3, 4, 5);
  // One byte less than the full form needs. A refused write returns 0 and moves neither the cursor
  // nor any byte.
  Bytes buffer(23, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(marker.writeToByteArray(cursor, 23, false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, Bytes(23, 0xEE));

  // With the sync word the record needs 26 bytes.
  Bytes withSync(26);
  cursor = withSync.data();
  EXPECT_EQ(marker.writeToByteArray(cursor, 25, true), 0u);
  // The cursor still stands at the start after the refused call. The result is 22, not 26, as it
  // leaves out the sync word and the length field, two bytes each.
  EXPECT_EQ(marker.writeToByteArray(cursor, 26, true), 22u);
  EXPECT_EQ(withSync[0], 0x55);
  EXPECT_EQ(withSync[1], 0xAA);
}

TEST(MarkerMessage, ChannelOfTheLoggerItself) {
  MarkerMessage marker(1, 0);
  EXPECT_EQ(marker.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(marker.getChannelKey(), -1);
}

TEST(MarkerMessage, TruncationSweep) {
  // One payload for each accepted form: records of 14, 16, 24 and 30 bytes.
  for (const Bytes& payload : {Bytes{}, Bytes{0, 5}, Bytes(10, 0x7F), Bytes(16, 0x01)}) {
    expectTruncationSafe(buildRecord(MSGID_MARKER, 1, payload, 3));
  }
}

TEST(MarkerMessage, FullRecordRoundTrip) {
  expectRecordRoundTrip(buildRecord(MSGID_MARKER, 1'500'000, {0, 7, 0, 0, 0, 0, 0, 0x16, 0xE3, 0x60}, 0x8001));
}

}  // namespace

}  // namespace MarkerMessageTest

/*
 * Checks the CCP command message: packed records are decoded, compared field by field and as text,
 * and written back. A command record packs channel, frame type, state and length into nibbles and
 * ends in two reserved bytes, so many cases turn on what fits in four bits and on which bytes a
 * frame really needs. The message carries both a CAN channel and an ECU channel, and its name and
 * key follow the ECU. Refused records are compared by code and text, and refused writes must leave
 * the buffer as it was.
 */
#include "messages/ccpxcp/CCP_CRO_Message.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"

namespace CCP_CRO_MessageTest {

using namespace msgtest;

namespace {

// Payload of a command record: packed channel and frame type, packed state and length, ECU
// channel, identifier word and data (data frames only), then the reserved bytes.
Bytes croPayload(uint8_t channel, uint8_t frameType, uint8_t state, uint8_t length, uint8_t ecu, uint32_t word,
                 const Bytes& data) {
  // Channel and state go into the high nibbles: channel 15 with frame type 1 gives 0xF1, state 6
  // with length 5 gives 0x65. The length is independent of data.size(), so a case can make them
  // disagree.
  Bytes p{static_cast<uint8_t>(channel << 4 | frameType), static_cast<uint8_t>(state << 4 | length), ecu};
  // An error frame goes straight from the ECU channel to the reserved bytes, five bytes in all; a
  // data frame has nine plus its data.
  if (frameType != CAN_FRAME_ERROR) {
    append32(p, word);
    p.insert(p.end(), data.begin(), data.end());
  }
  p.insert(p.end(), {0, 0});
  return p;
}

struct CroCase {
  const char* name;
  Bytes payload;
  int32_t frameType;
  int32_t format;
  uint32_t id;
  uint8_t dlc;
  const char* body;
  Bytes payloadBack;  // empty: the payload as read
};

// The first data byte is the command code: 0x01 prints as CONNECT here and 0x12 as GET_SEED in the
// next array.
const Bytes kConnect{0x01, 0x07, 0x34, 0x12, 0, 0, 0, 0};
const Bytes kTwelve{0x12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

class CroDecode : public ::testing::TestWithParam<CroCase> {};

TEST_P(CroDecode, FieldsTextAndBytesBack) {
  const CroCase& c = GetParam();
  const Bytes record = buildRecord(MSGID_CCP_CRO, 1'500'000, c.payload, 0x0C0D);
  const auto message = decode(&CCP_CRO_Message::create, record);
  const auto& cro = dynamic_cast<const CCP_CRO_Message&>(*message);
  EXPECT_EQ(cro.getFlagWord(), 0x0C0D);
  EXPECT_EQ(cro.getCanMessageType(), c.frameType);
  EXPECT_EQ(cro.getFrameFormat(), c.format);
  EXPECT_EQ(cro.getId(), c.id);
  EXPECT_EQ(cro.getDlc(), c.dlc);
  // 12 header bytes plus 5 for an error frame, or plus 9 and the data for the others. Both counts
  // include the reserved bytes.
  EXPECT_EQ(cro.getLength(), c.frameType == CAN_FRAME_ERROR ? 17u : 21u + c.dlc);
  EXPECT_EQ(lineBody(cro), c.body);
  EXPECT_EQ(written(cro),
            buildRecord(MSGID_CCP_CRO, 1'500'000, c.payloadBack.empty() ? c.payload : c.payloadBack, 0x0C0D));
  expectTruncationSafe(record);
}

// ECU and CAN channels print counted from 1, so ECU 255 shows as 256. Without data there is no
// command code, and the CRO_CMD part is left out. Twelve bytes are beyond what the text prints,
// yet the fields and the written bytes stay complete. The standard identifier 0x923 keeps its low
// 11 bits, 0x123, and is written back in that form.
INSTANTIATE_TEST_SUITE_P(
    Records, CroDecode,
    ::testing::Values(
        CroCase{"Connect", croPayload(1, CAN_FRAME_RX, 0, 8, 0, 0x7E0, kConnect), CAN_FRAME_RX, CAN_FORMAT_STANDARD,
                0x7E0, 8,
                "  CCP_CRO     | ECU[1]; CRO_CMD[CONNECT]; 8 01 07 34 12 00 00 00 00; CAN[Id=0x7e0, Type=STANDARD, Ch=2]",
                {}},
        CroCase{"ErrorFrameReadsNoIdentifier", croPayload(15, CAN_FRAME_ERROR, 6, 5, 2, 0, {}), CAN_FRAME_ERROR,
                CAN_FORMAT_STANDARD, 0, 0, "  CCP_CRO     | ECU[3]0 ; CAN[Id=0x0, Type=STANDARD, Ch=16]",
                // An error frame has no data, so its length nibble is written as 0.
                croPayload(15, CAN_FRAME_ERROR, 6, 0, 2, 0, {})},
        CroCase{"TwelveBytesPrintAnInvalidDlc", croPayload(0, CAN_FRAME_TX, 0, 12, 255, 0x80000123u, kTwelve),
                CAN_FRAME_TX, CAN_FORMAT_EXTENDED, 0x123, 12,
                "  CCP_CRO     | ECU[256]; CRO_CMD[GET_SEED]; 12 Error: Invalid DLC!; CAN[Id=0x123, Type=EXTENDED, Ch=1]",
                {}},
        CroCase{"StandardIdentifierDropsHighBits", croPayload(2, CAN_FRAME_TXRQ, 3, 1, 4, 0x923, {0x99}),
                CAN_FRAME_TXRQ, CAN_FORMAT_STANDARD, 0x123, 1,
                "  CCP_CRO     | ECU[5]; CRO_CMD[INVALID_COMMAND_CODE]; 1 99; CAN[Id=0x123, Type=STANDARD, Ch=3]",
                croPayload(2, CAN_FRAME_TXRQ, 3, 1, 4, 0x123, {0x99})},
        CroCase{"EmptyDataFrame", croPayload(0, CAN_FRAME_RX, 0, 0, 0, 0x9FFFFFFFu, {}), CAN_FRAME_RX,
                CAN_FORMAT_EXTENDED, 0x1FFFFFFF, 0, "  CCP_CRO     | ECU[1]0 ; CAN[Id=0x1fffffff, Type=EXTENDED, Ch=1]",
                croPayload(0, CAN_FRAME_RX, 0, 0, 0, 0x9FFFFFFFu, {})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CCP_CRO_Message, CommandNames) {
  struct NameCase {
    uint8_t code;
    const char* name;
  };
  // The codes have gaps, so values beside a known one, such as 0x0A and 0x1A, must fall back to
  // the invalid name just as 0xFF does.
  const NameCase cases[] = {{0x01, "CONNECT"},         {0x09, "GET_ACTIVE_CAL_PAGE"}, {0x0A, "INVALID_COMMAND_CODE"},
                            {0x0C, "SET_S_STATUS"},    {0x19, "MOVE"},                {0x1A, "INVALID_COMMAND_CODE"},
                            {0x1B, "GET_CCP_VERSION"}, {0x20, "DIAG_SERVICE"},        {0x23, "DNLOAD_6"},
                            {0x24, "INVALID_COMMAND_CODE"}, {0x00, "INVALID_COMMAND_CODE"}, {0xFF, "INVALID_COMMAND_CODE"}};
  for (const NameCase& c : cases) {
    std::ostringstream ss;
    ss << static_cast<CCP_CRO_Message::cmdCode_t>(c.code);
    // int{} makes the failure text show a number; a uint8_t would print as a character.
    EXPECT_EQ(ss.str(), c.name) << int{c.code};
  }
}

TEST(CCP_CRO_Message, Failures) {
  // Frame types 0 to 3 are valid; the loop covers the rest of what the nibble can hold.
  for (uint8_t type = 4; type < 16; ++type) {
    const Failure f = failure(&CCP_CRO_Message::create,
                              buildRecord(MSGID_CCP_CRO, 1, croPayload(0, type, 0, 0, 0, 0, {})));
    EXPECT_EQ(f.code, 2) << int{type};
    EXPECT_EQ(f.text, "canframe_t");
    EXPECT_EQ(f.value, type);
  }
  struct ShortCase {
    const char* name;
    Bytes record;
  };
  const Bytes errorFrame = buildRecord(MSGID_CCP_CRO, 1, Bytes{0x01, 0x00, 0x00});
  // The length nibble says 8 and the identifier is complete, but the record ends there.
  const Bytes noData = buildRecord(MSGID_CCP_CRO, 1, Bytes{0x00, 0x08, 0x00, 0, 0, 0x07, 0xE0});
  EXPECT_NE(decode(&CCP_CRO_Message::create, errorFrame), nullptr);  // the reserved bytes are not needed
  const ShortCase cases[] = {
      {"header only", buildRecord(MSGID_CCP_CRO, 1, Bytes{})},
      {"error frame without its ECU", buildRecord(MSGID_CCP_CRO, 1, Bytes{0x01, 0x00})},
      {"data frame without its identifier", buildRecord(MSGID_CCP_CRO, 1, Bytes{0x00, 0x00, 0x00, 0, 0})},
      {"data frame without its data", noData},
  };
  for (const ShortCase& c : cases) {
    const Failure f = failure(&CCP_CRO_Message::create, c.record);
    EXPECT_EQ(f.code, 3) << c.name;
    EXPECT_EQ(f.text, "Invalid CCP_CRO_Message length") << c.name;
  }
}

TEST(CCP_CRO_Message, SerializeWritesTheReservedBytes) {
  const CCP_CRO_Message cro(5, 1, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 8, 0x7E0, kConnect.data(), 0);
  Bytes bytes;
  // 12 header bytes, 9 fixed payload bytes and 8 data bytes make 29; the length word brings the
  // buffer to 31.
  ASSERT_EQ(cro.serialize(bytes, false, false), 29u);
  ASSERT_EQ(bytes.size(), 31u);
  EXPECT_EQ(readUInt16BE(bytes.data()), 29);
  EXPECT_EQ(bytes[29], 0);
  EXPECT_EQ(bytes[30], 0);

  // Written into a dirty buffer, the record still ends in zeros: nothing counted is left unwritten.
  Bytes dirty(31, 0xEE);
  // The writer advances this cursor past the whole record, 31 bytes, but returns 29, the value
  // stored in the length word.
  uint8_t* cursor = dirty.data();
  EXPECT_EQ(cro.writeToByteArray(cursor, dirty.size(), false), 29u);
  EXPECT_EQ(cursor, dirty.data() + 31);
  EXPECT_EQ(dirty, bytes);
}

TEST(CCP_CRO_Message, WriterRefusesFieldsWiderThanTheirNibbles) {
  // 16 bytes, because one of the messages below is given that length.
  const Bytes data(16, 0x42);
  // One field per row is 16, the first value that needs a fifth bit. Packed anyway, a frame type
  // of 16 would spill into the channel nibble.
  const CCP_CRO_Message refused[] = {
      {1, 16, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, 1, data.data(), 0},
      {1, 0, CAN_FRAME_RX, 16, CAN_FORMAT_STANDARD, 1, 1, data.data(), 0},
      {1, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 16, 1, data.data(), 0},
      {1, 0, 16, 0, CAN_FORMAT_STANDARD, 1, 1, data.data(), 0},
  };
  for (const CCP_CRO_Message& cro : refused) {
    Bytes buffer(64, 0xEE);
    uint8_t* cursor = buffer.data();
    // A refusal is reported as 0, with the cursor unmoved and no byte written, so the caller's
    // buffer has no half record in it.
    EXPECT_EQ(cro.writeToByteArray(cursor, buffer.size(), true), 0u);
    EXPECT_EQ(cursor, buffer.data());
    EXPECT_EQ(buffer, Bytes(64, 0xEE));
  }
  const CCP_CRO_Message widest(1, 15, CAN_FRAME_RX, 15, CAN_FORMAT_STANDARD, 15, 1, data.data(), 0);
  // The largest record the nibbles allow: 14 header bytes, 9 fixed bytes and 15 data bytes.
  EXPECT_EQ(written(widest).size(), 38u);
}

TEST(CCP_CRO_Message, ChannelAndEquality) {
  CCP_CRO_Message cro(5, 3, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 8, 0x7E0, kConnect.data(), 0);
  cro.setModuleIndex(4);
  EXPECT_EQ(cro.getChannelName(), "CCP_XCP #0");
  // The key is made from the ECU channel, 0, and not from the CAN channel, 3. Shifting therefore
  // changes neither the CAN channel nor the ECU channel below.
  EXPECT_EQ(cro.getChannelKey(), makeChannelKey(11, 0, 4));
  cro.shiftChannel(3);
  EXPECT_EQ(cro.getChannel(), 3);
  EXPECT_EQ(cro.getEcuChannel(), 0);
  // The CAN frame's comparison only matches CAN records.
  EXPECT_FALSE(cro.equals(*cro.clone()));
  const auto copy = cro.clone();
  // equals cannot confirm a copy of this type, so text and key are compared instead.
  EXPECT_EQ(copy->toString(), cro.toString());
  EXPECT_EQ(copy->getChannelKey(), cro.getChannelKey());
}

TEST(CCP_CRO_Message, PrintRestoresTheStream) {
  const CCP_CRO_Message cro(5, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 2, 0x7E0, kConnect.data(), 9);
  std::ostringstream ss;
  ss << std::hex << std::setfill('*') << std::showbase;
  cro.print(ss);
  // Written after print to show what it left behind: 255 still appears as 0xff, and 1 in width 6
  // is padded with the caller's asterisks. The ECU number is decimal in spite of the hex stream.
  ss << '|' << 255 << std::setw(6) << 1;
  EXPECT_NE(ss.str().find("ECU[10]; CRO_CMD[CONNECT]; 2 01 07; CAN[Id=0x7e0, Type=STANDARD, Ch=1]|0xff***0x1"),
            std::string::npos)
      << ss.str();
}

TEST(CCP_CRO_Message, RecordRoundTrip) {
  expectRecordRoundTrip(buildRecord(MSGID_CCP_CRO, 1'500'000, croPayload(1, 0, 2, 8, 3, 0x7E0, kConnect), 0x0101),
                        true, false);
  // The length nibble is 0 because an error frame is written back with 0; another value would not
  // survive the round trip.
  expectRecordRoundTrip(buildRecord(MSGID_CCP_CRO, 7, croPayload(1, 1, 2, 0, 3, 0, {}), 0x0202), true, false);
}

}  // namespace

}  // namespace CCP_CRO_MessageTest

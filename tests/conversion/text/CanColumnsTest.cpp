/*
 * Checks the name and value columns that CAN frames and CCP objects turn into. canPayload and
 * ccpPayload build the record payloads, while frameStart and cat put the expected columns together
 * in output order. Most cases go through expectColumns as a table of name, message ID, payload and
 * columns; one builds its message directly, since the decoder would refuse it. The expected lists
 * begin at ChannelIndex, after the columns that records have in common.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "conversion/text/RecordColumnCases.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/MessageIds.h"

// A named namespace: the test programs build in unity mode, where the other files' helpers meet
// these ones.
namespace cancolumns_test {
namespace {

using columncases::Columns;
using msgtest::Bytes;
using msgtest::append32;

// Flags in the top of the 32-bit identifier word, above the 29 bits an extended identifier needs.
// Without this one the frame is expected as STANDARD and its identifier padded to three digits,
// with it as EXTENDED and padded to eight.
constexpr uint32_t kExtendedBit = 0x80000000U;
// Marks a CAN FD frame. It adds no column of its own: the FD rows expect the same columns as
// classic frames, just with lengths above 8.
constexpr uint32_t kFdBit = 0x40000000U;

// Appends the parts one after another and merges nothing. Order matters, and a name may occur
// twice, as FrameType does for an unknown frame kind.
Columns cat(std::initializer_list<Columns> parts) {
  Columns out;
  for (const Columns& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A data frame or transmit request record of ID 0x0B; error frames carry no identifier or data.
Bytes canPayload(uint8_t channel, uint8_t kind, uint8_t state, uint32_t idWord, const Bytes& data) {
  // The state byte carries the error code; 0 means no error, and then the Status column is missing
  // altogether.
  Bytes payload{channel, kind, state};
  // For an error frame idWord and data are ignored and three zero bytes end the payload, six bytes
  // in all. The expected columns accordingly show identifier 0 and length 0.
  if (kind == CAN_FRAME_ERROR) {
    payload.insert(payload.end(), {0, 0, 0});
    return payload;
  }
  // The length is a single byte holding the plain byte count, so it is 64 for the longest FD
  // frame. The identifier word with its flag bits comes next, then the data.
  payload.push_back(static_cast<uint8_t>(data.size()));
  append32(payload, idWord);
  payload.insert(payload.end(), data.begin(), data.end());
  return payload;
}

// A CCP command (ID 0x17) or data object (0x18) on CAN channel 0 with identifier 0x7E0.
Bytes ccpPayload(uint8_t ecu, uint8_t dataLength, const Bytes& data) {
  // The kind byte says transmitted for both CCP records, yet the data object rows expect "Rx":
  // there the direction follows from the message ID, not from this byte. dataLength is passed
  // apart from data, so a row must keep the two in step.
  Bytes payload{CAN_FRAME_TX, dataLength, ecu};
  append32(payload, 0x7E0);
  payload.insert(payload.end(), data.begin(), data.end());
  // Two closing bytes after the data. They are not counted in dataLength and do not appear in the
  // Data column.
  payload.insert(payload.end(), {0, 0});
  return payload;
}

// Bytes that rise by one from first, so a lost or swapped byte shows up in the output. The cast
// wraps after 0xFF, but no row gets that far: 64 bytes from 0xC0 end exactly at 0xFF, 15 from 0xF0
// at 0xFE.
Bytes counting(uint8_t first, size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// "10 11 12 ..." in upper case, the CAN data column's form.
std::string upperHex(const Bytes& bytes) {
  // Blanks go between bytes only, so there is none at either end and empty input gives an empty
  // string. The CCP data column differs: lower case with a blank in front.
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ' ';
    out += fmt::format("{:02X}", bytes[i]);
  }
  return out;
}

// The columns before the frame kind: channel, identifier, data length and where the data start.
Columns frameStart(const std::string& channel, const std::string& filterId, const std::string& length) {
  // The filter identifier is decimal while CanId is hexadecimal: 0x123 appears here as 291. The
  // offset stays 22 even for frames without data and for error frames.
  return {{"ChannelIndex", channel}, {"FilterId", filterId}, {"PayloadLength", length}, {"PayloadOffset", "22"}};
}

// The Status column appears between Direction and CanId when the state holds an error code. An
// error frame puts the code into the FrameType text instead and has no further columns.
TEST(CanColumnsTest, GoldenColumns) {
  // fd12 runs from 0x10 to 0x1B, short enough to be written out in its row. The 64 bytes of fd64
  // go through upperHex in theirs.
  const Bytes fd12 = counting(0x10, 12);
  const Bytes fd64 = counting(0xC0, 64);
  columncases::expectColumns({
      {"received standard frame", MSGID_CAN_EXT, canPayload(0, CAN_FRAME_RX, 0, 0x123, {0x01, 0x02}),
       cat({frameStart("1", "291", "2"),
            {{"FrameType", "STANDARD"}, {"Direction", "Rx"}, {"CanId", "123"}, {"DLC", "2"}, {"CANPayloadLen", "2"},
             {"Data", "01 02"}}})},
      {"sent extended frame in upper-case hexadecimal", MSGID_CAN_EXT,
       canPayload(1, CAN_FRAME_TX, 0, kExtendedBit | 0x1ABCDEF0, {0xAB, 0xCD, 0xEF}),
       cat({frameStart("2", "448585456", "3"),
            {{"FrameType", "EXTENDED"}, {"Direction", "Tx"}, {"CanId", "1ABCDEF0"}, {"DLC", "3"},
             {"CANPayloadLen", "3"}, {"Data", "AB CD EF"}}})},
      {"transmit request without data, short identifier padded", MSGID_CAN_EXT,
       canPayload(255, CAN_FRAME_TXRQ, 0, kExtendedBit | 0x100, {}),
       cat({frameStart("256", "256", "0"),
            {{"FrameType", "EXTENDED"}, {"Direction", "TxRq"}, {"CanId", "00000100"}, {"DLC", "0"},
             {"CANPayloadLen", "0"}, {"Data", ""}}})},
      {"standard identifier with letters", MSGID_CAN_EXT, canPayload(0, CAN_FRAME_RX, 0, 0x7AB, {0x00}),
       cat({frameStart("1", "1963", "1"),
            {{"FrameType", "STANDARD"}, {"Direction", "Rx"}, {"CanId", "7AB"}, {"DLC", "1"}, {"CANPayloadLen", "1"},
             {"Data", "00"}}})},
      {"data frame with an error shows its status", MSGID_CAN_EXT,
       canPayload(0, CAN_FRAME_RX, CAN_ERR_CRC, 0x010, {0x55}),
       cat({frameStart("1", "16", "1"),
            {{"FrameType", "STANDARD"}, {"Direction", "Rx"}, {"Status", "[error= CRC]"}, {"CanId", "010"},
             {"DLC", "1"}, {"CANPayloadLen", "1"}, {"Data", "55"}}})},
      {"error code outside the table", MSGID_CAN_EXT, canPayload(0, CAN_FRAME_TX, 0x09, 0x001, {}),
       cat({frameStart("1", "1", "0"),
            {{"FrameType", "STANDARD"}, {"Direction", "Tx"}, {"Status", "[error= <unknown: 0x9>]"}, {"CanId", "001"},
             {"DLC", "0"}, {"CANPayloadLen", "0"}, {"Data", ""}}})},
      {"error frame ends with its kind", MSGID_CAN_EXT, canPayload(2, CAN_FRAME_ERROR, CAN_ERR_FORMAT, 0, {}),
       cat({frameStart("3", "0", "0"), {{"FrameType", "Error Frame [error= FORMAT]"}}})},
      {"acknowledge error frame shows no identifier either", MSGID_CAN_EXT,
       canPayload(0, CAN_FRAME_ERROR, CAN_ERR_ACKNOWLEDGE, 0, {}),
       cat({frameStart("1", "0", "0"), {{"FrameType", "Error Frame [error= ACKNOWLEDGE]"}}})},
      // CAN FD: the record's length byte holds the byte count, never the bus's DLC code (9 for 12
      // bytes, 15 for 64): every length column shows the count and the data column every byte.
      {"CAN FD standard frame of 12 bytes", MSGID_CAN_EXT, canPayload(0, CAN_FRAME_RX, 0, kFdBit | 0x321, fd12),
       cat({frameStart("1", "801", "12"),
            {{"FrameType", "STANDARD"}, {"Direction", "Rx"}, {"CanId", "321"}, {"DLC", "12"}, {"CANPayloadLen", "12"},
             {"Data", "10 11 12 13 14 15 16 17 18 19 1A 1B"}}})},
      {"CAN FD extended frame of 64 bytes", MSGID_CAN_EXT,
       canPayload(0, CAN_FRAME_TX, 0, kExtendedBit | kFdBit | 0x1FFFFFFF, fd64),
       cat({frameStart("1", "536870911", "64"),
            {{"FrameType", "EXTENDED"}, {"Direction", "Tx"}, {"CanId", "1FFFFFFF"}, {"DLC", "64"},
             {"CANPayloadLen", "64"}, {"Data", upperHex(fd64)}}})},
  });
}

// The decoder refuses frame kinds above 3; a message made in memory can still carry one.
TEST(CanColumnsTest, UnknownFrameKindEndsAfterItsName) {
  // A named object, so the pointer handed to the constructor stays valid until the end of the
  // test.
  const Bytes data{0x42};
  const CANExtTraceMessage message(linecases::kStamp, 0, 5, 0, CAN_FORMAT_STANDARD, 1, 0x12, data.data());
  const auto columns = columncases::columnsOf(message);
  // Stops the test here when there are no columns, since the next step dereferences the result.
  ASSERT_TRUE(columns);
  // FrameType stands twice on purpose: first the format, then the text for kind 5. Direction,
  // CanId and the data columns do not follow.
  EXPECT_EQ(columncases::afterCommonColumns(*columns, MSGID_CAN_EXT),
            cat({frameStart("1", "18", "1"),
                 {{"FrameType", "STANDARD"}, {"FrameType", "Unknown CAN message type 5"}}}));
}

// The packet type comes from the first data byte, so 0x01 gives CRO(CONNECT). The data column puts
// a blank before each byte, and without data a single blank remains. Above 8 bytes the DLC column
// holds an error text and the Data column is missing, but the command is still named:
// counting(0x02, 9) starts with 2, hence SET_MTA.
TEST(CanColumnsTest, CcpCommandColumns) {
  // The columns between the packet type and the length, the same in every row. DAQ and ODT stay
  // "-" whatever the command.
  const Columns ccp{{"Protocol", "CCP"}, {"DAQ", "-"}, {"ODT", "-"}};
  columncases::expectColumns({
      {"CONNECT", MSGID_CCP_CRO, ccpPayload(0, 4, {0x01, 0x00, 0x34, 0x12}),
       cat({{{"ChannelIndex", "1"}, {"Direction", "Tx"}, {"PacketType", "CRO(CONNECT)"}}, ccp,
            {{"DLC", "4"}, {"Data", " 01 00 34 12"}}})},
      {"whole object in lower case", MSGID_CCP_CRO,
       ccpPayload(2, 8, {0x1B, 0x07, 0x02, 0x01, 0xAB, 0xCD, 0xEF, 0xFF}),
       cat({{{"ChannelIndex", "3"}, {"Direction", "Tx"}, {"PacketType", "CRO(GET_CCP_VERSION)"}}, ccp,
            {{"DLC", "8"}, {"Data", " 1b 07 02 01 ab cd ef ff"}}})},
      {"unknown command code", MSGID_CCP_CRO, ccpPayload(255, 2, {0x1A, 0x00}),
       cat({{{"ChannelIndex", "256"}, {"Direction", "Tx"}, {"PacketType", "CRO(INVALID_COMMAND_CODE)"}}, ccp,
            {{"DLC", "2"}, {"Data", " 1a 00"}}})},
      {"no data: command code 0 and a lone blank", MSGID_CCP_CRO, ccpPayload(0, 0, {}),
       cat({{{"ChannelIndex", "1"}, {"Direction", "Tx"}, {"PacketType", "CRO(INVALID_COMMAND_CODE)"}}, ccp,
            {{"DLC", "0"}, {"Data", " "}}})},
      {"more than 8 bytes is no CCP object", MSGID_CCP_CRO, ccpPayload(0, 9, counting(0x02, 9)),
       cat({{{"ChannelIndex", "1"}, {"Direction", "Tx"}, {"PacketType", "CRO(SET_MTA)"}}, ccp,
            {{"DLC", "Invalid DLC"}}})},
  });
}

// The first byte decides the type: 0xFF is a command return, named after the code in the second
// byte, 0xFE is an event, and other values are DAQ data. In the last row the first byte is 0xF0,
// so it counts as DAQ although the object is too long.
TEST(CanColumnsTest, CcpDataObjectColumns) {
  // Even rows of type DAQ expect "-" in the DAQ and ODT columns.
  const Columns ccp{{"Protocol", "CCP"}, {"DAQ", "-"}, {"ODT", "-"}};
  columncases::expectColumns({
      {"command return message", MSGID_CCP_DTO, ccpPayload(0, 3, {0xFF, 0x00, 0x05}),
       cat({{{"ChannelIndex", "1"}, {"Direction", "Rx"}, {"PacketType", "CRM(CMD_OK)"}}, ccp,
            {{"DLC", "3"}, {"Data", " ff 00 05"}}})},
      {"command return with an error", MSGID_CCP_DTO, ccpPayload(1, 8, {0xFF, 0x33, 0x06, 0, 0, 0, 0, 0}),
       cat({{{"ChannelIndex", "2"}, {"Direction", "Rx"}, {"PacketType", "CRM(ERR-C3_ACCESS_DENIED)"}}, ccp,
            {{"DLC", "8"}, {"Data", " ff 33 06 00 00 00 00 00"}}})},
      {"return code outside the table", MSGID_CCP_DTO, ccpPayload(0, 2, {0xFF, 0x01}),
       cat({{{"ChannelIndex", "1"}, {"Direction", "Rx"}, {"PacketType", "CRM(INVALID_COMMAND_RETURNCODE)"}}, ccp,
            {{"DLC", "2"}, {"Data", " ff 01"}}})},
      {"event message", MSGID_CCP_DTO, ccpPayload(0, 3, {0xFE, 0x11, 0x00}),
       cat({{{"ChannelIndex", "1"}, {"Direction", "Rx"}, {"PacketType", "EM"}}, ccp,
            {{"DLC", "3"}, {"Data", " fe 11 00"}}})},
      {"DAQ data", MSGID_CCP_DTO, ccpPayload(255, 4, {0x05, 0xA0, 0xB0, 0xC0}),
       cat({{{"ChannelIndex", "256"}, {"Direction", "Rx"}, {"PacketType", "DAQ"}}, ccp,
            {{"DLC", "4"}, {"Data", " 05 a0 b0 c0"}}})},
      {"more than 8 bytes is no CCP object", MSGID_CCP_DTO, ccpPayload(0, 15, counting(0xF0, 15)),
       cat({{{"ChannelIndex", "1"}, {"Direction", "Rx"}, {"PacketType", "DAQ"}}, ccp, {{"DLC", "Invalid DLC"}}})},
  });
}

}  // namespace
}  // namespace cancolumns_test

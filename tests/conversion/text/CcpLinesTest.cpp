/*
 * Checks the text lines of CCP commands and CCP data objects. Each case gives an ECU, the object's
 * bytes and the expected line; expectCcpLines wraps the bytes in a record, decodes it and formats
 * the message. Commands print their parameters by name where these are known and otherwise list
 * the remaining bytes, while data objects print a type and all their bytes. Multi-byte parameters
 * depend on a byte order that the formatter keeps for each ECU, so it must be set before the
 * message is formatted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion/text/MessageTextFormatter.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageIds.h"

// A named namespace: the test programs build in unity mode, where the other files' helpers meet
// these ones.
namespace ccplines_test {
namespace {

using msgtest::Bytes;

// A received CCP object of the given ECU on CAN channel 0 with identifier 0x6F0: the payload of
// a command (0x17) or data (0x18) record. The length nibble counts the bytes.
Bytes ccpPayload(uint8_t ecu, const Bytes& data) {
  // The four bytes after the ECU are the CAN identifier, most significant byte first: 00 00 06 F0
  // is 0x6F0. A length nibble holds at most 15, which is also the longest object used below.
  Bytes payload{0x00, static_cast<uint8_t>(data.size()), ecu, 0x00, 0x00, 0x06, 0xF0};
  payload.insert(payload.end(), data.begin(), data.end());
  // Two closing bytes that are not counted in the length and do not show up in the expected byte
  // lists.
  payload.insert(payload.end(), {0x00, 0x00});
  return payload;
}

// One table row. The ECU counts from 0 here and from 1 in the line, so 255 is expected as
// ECU[256].
struct CcpCase {
  const char* name;
  uint16_t messageId;
  uint8_t ecu;
  Bytes data;
  // Whether the ECU announced least significant byte first to the formatter beforehand.
  bool intel;
  std::string expected;
  // Last and with a default, so that rows can leave it out; those with another precision add it at
  // the end.
  uint8_t decimals = 4;
};

// Formats every case with a formatter of its own, because the byte order set for an ECU stays in
// the formatter and would otherwise reach later cases with the same ECU.
void expectCcpLines(const std::vector<CcpCase>& cases) {
  for (const auto& c : cases) {
    // Adds the row's name to whatever fails below, since the line number alone is the same for all
    // rows.
    SCOPED_TRACE(c.name);
    // Declared outside the macro, which puts its statement into an inner block; a variable
    // declared there would be gone afterwards. If decoding throws, ASSERT returns from this helper
    // and the remaining rows of the table are not run.
    std::unique_ptr<MessageBase> message;
    ASSERT_NO_THROW(message = linecases::decode(
                        msgtest::buildRecord(c.messageId, linecases::kStamp, ccpPayload(c.ecu, c.data))));
    // Makes sure the decoder gave back the kind of record that was built before its text is
    // compared.
    ASSERT_EQ(message->getMessageId(), c.messageId);
    MessageTextFormatter formatter;
    formatter.setTimeStampDecimals(c.decimals);
    // The entry is indexed with the ECU as the record holds it, counted from 0. A 1 means least
    // significant byte first; without an entry the most significant byte comes first.
    if (c.intel) formatter.xcpIntelByteOrder()[c.ecu] = 1;
    EXPECT_EQ(formatter.format(*message), c.expected);
  }
}

// The start of a line for ECU 0 with four decimals. Rows with another ECU or precision spell their
// start out.
const std::string cro = linecases::kTime4 + "  CCP_CRO     | ECU[1]";
// Ends inside the open bracket, so each row supplies the type, the closing bracket and the bytes.
const std::string dto = linecases::kTime4 + "  CCP_DTO     | ECU[1], PID_TYPE[";

// Byte 0 is the command code, byte 1 is not shown, and parameters start at byte 2. An address
// extension appears when it is not 0. Small numbers in the START_STOP, DAQ and Length fields are
// padded to two characters, so 2 prints as " 2" and 10 as "10". The prescaler is two bytes: 00 0A
// gives 10, 01 00 gives 256. Bytes beyond the end of a short command read as 0, so a SET_MTA that
// stops after AB yields 0xAB000000.
TEST(CcpLinesTest, CommandsWithNamedParameters) {
  expectCcpLines({
      {"no data ends after the ECU", MSGID_CCP_CRO, 0, {}, false, cro},
      {"ECU counted from 1", MSGID_CCP_CRO, 3, {}, false, linecases::kTime4 + "  CCP_CRO     | ECU[4]"},
      {"last ECU", MSGID_CCP_CRO, 255, {}, false, linecases::kTime4 + "  CCP_CRO     | ECU[256]"},
      {"six decimals", MSGID_CCP_CRO, 0, {}, false, linecases::kTime6 + "  CCP_CRO     | ECU[1]", 6},
      {"connect", MSGID_CCP_CRO, 0, {0x01, 0x00, 0x34, 0x12}, false,
       cro + " CMD[CONNECT] [Station address=0x1234]"},
      {"set MTA without extension", MSGID_CCP_CRO, 0, {0x02, 0x00, 0x05, 0x00, 0x00, 0x01, 0x02, 0x03}, false,
       cro + " CMD[SET_MTA] [MTA=5, Address=0x00010203]"},
      {"set MTA with extension", MSGID_CCP_CRO, 0, {0x02, 0x00, 0x01, 0x0A, 0xDE, 0xAD, 0xBE, 0xEF}, false,
       cro + " CMD[SET_MTA] [MTA=1, Address=0xDEADBEEF, Ext=0x0A]"},
      {"start", MSGID_CCP_CRO, 0, {0x06, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x0A}, false,
       cro + " CMD[START_STOP][START DAQ= 2, Last ODT= 3, EventChannel= 4, Prescaler=10]"},
      {"stop", MSGID_CCP_CRO, 0, {0x06, 0x00, 0x00, 0x0C, 0x0D, 0x0E, 0x01, 0x00}, false,
       cro + " CMD[START_STOP][STOP DAQ=12, Last ODT=13, EventChannel=14, Prescaler=256]"},
      {"prepare", MSGID_CCP_CRO, 0, {0x06, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, false,
       cro + " CMD[START_STOP][PREPARE DAQ= 0, Last ODT= 0, EventChannel= 0, Prescaler= 1]"},
      {"start-stop mode outside the table", MSGID_CCP_CRO, 0, {0x06, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x01},
       false, cro + " CMD[START_STOP][ DAQ= 1, Last ODT= 2, EventChannel= 3, Prescaler= 1]"},
      {"disconnect at the end of the session", MSGID_CCP_CRO, 0, {0x07, 0x00, 0x01, 0x00, 0x34, 0x12}, false,
       cro + " CMD[DISCONNECT][End of session, Station address=0x1234]"},
      {"temporary disconnect", MSGID_CCP_CRO, 0, {0x07, 0x00, 0x00, 0x00, 0x02, 0x00}, false,
       cro + " CMD[DISCONNECT][Temporary, Station address=0x0002]"},
      {"start all", MSGID_CCP_CRO, 0, {0x08, 0x00, 0x01}, false, cro + " CMD[START_STOP_ALL][START ALL]"},
      {"stop all", MSGID_CCP_CRO, 0, {0x08, 0x00, 0x00}, false, cro + " CMD[START_STOP_ALL][STOP ALL]"},
      {"session status with DAQ bit", MSGID_CCP_CRO, 0, {0x0C, 0x00, 0x82}, false,
       cro + " CMD[SET_S_STATUS][DAQ list(s) initialized]"},
      {"session status without DAQ bit", MSGID_CCP_CRO, 0, {0x0C, 0x00, 0x01}, false,
       cro + " CMD[SET_S_STATUS][DAQ list(s) not initialized]"},
      {"short upload", MSGID_CCP_CRO, 0, {0x0F, 0x00, 0x04, 0x00, 0x12, 0x34, 0x56, 0x78}, false,
       cro + " CMD[SHORT_UP][Signal: Length= 4, Address=0x12345678]"},
      {"short upload with extension", MSGID_CCP_CRO, 0, {0x0F, 0x00, 0x04, 0xFF, 0x12, 0x34, 0x56, 0x78}, false,
       cro + " CMD[SHORT_UP][Signal: Length= 4, Address=0x12345678, Ext=0xFF]"},
      {"get seed", MSGID_CCP_CRO, 0, {0x12, 0x00, 0x40}, false,
       cro + " CMD[GET_SEED] [Requested slave resource or function=64]"},
      {"DAQ size", MSGID_CCP_CRO, 0, {0x14, 0x00, 0x03, 0x00, 0x00, 0x00, 0x06, 0xF1}, false,
       cro + " CMD[GET_DAQ_SIZE][DAQ= 3, CAN-Id=0x000006F1]"},
      {"DAQ pointer", MSGID_CCP_CRO, 0, {0x15, 0x00, 0x01, 0x02, 0x0B}, false,
       cro + " CMD[SET_DAQ_PTR][DAQ= 1, ODT= 2, ODT-Entry=11]"},
      {"write DAQ", MSGID_CCP_CRO, 0, {0x16, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x00}, false,
       cro + " CMD[WRITE_DAQ][Signal: Length= 2, Address=0x00004000]"},
      {"write DAQ with extension", MSGID_CCP_CRO, 0, {0x16, 0x00, 0x02, 0x01, 0x00, 0x00, 0x40, 0x00}, false,
       cro + " CMD[WRITE_DAQ][Signal: Length= 2, Address=0x00004000, Ext=0x01]"},
      {"protocol version", MSGID_CCP_CRO, 0, {0x1B, 0x00, 0x02, 0x01}, false,
       cro + " CMD[GET_CCP_VERSION] [Main Protocol version=2, Release within version=1]"},
      {"connect too short reads zeros", MSGID_CCP_CRO, 0, {0x01, 0x00}, false,
       cro + " CMD[CONNECT] [Station address=0x0000]"},
      {"set MTA too short reads zeros", MSGID_CCP_CRO, 0, {0x02, 0x00, 0x07, 0x00, 0xAB}, false,
       cro + " CMD[SET_MTA] [MTA=7, Address=0xAB000000]"},
  });
}

// The count and the list leave out the first two bytes: 03 01 02 AA BB prints as 3 [02 aa bb].
// When nothing is left, both are missing, and that includes an object of one byte, where the size
// less two would be negative. Unlike data objects, commands above 8 bytes are still listed in
// full: 11 bytes give 9.
TEST(CcpLinesTest, CommandsWithoutNamedParametersListTheirBytes) {
  expectCcpLines({
      {"download", MSGID_CCP_CRO, 0, {0x03, 0x01, 0x02, 0xAA, 0xBB}, false, cro + " CMD[DNLOAD] 3 [02 aa bb]"},
      {"upload", MSGID_CCP_CRO, 0, {0x04, 0x02, 0x04}, false, cro + " CMD[UPLOAD] 1 [04]"},
      {"test", MSGID_CCP_CRO, 0, {0x05, 0x03, 0x34, 0x12}, false, cro + " CMD[TEST] 2 [34 12]"},
      {"active calibration page", MSGID_CCP_CRO, 0, {0x09, 0x04}, false, cro + " CMD[GET_ACTIVE_CAL_PAGE]"},
      {"get session status", MSGID_CCP_CRO, 0, {0x0D, 0x05}, false, cro + " CMD[GET_S_STATUS]"},
      {"checksum", MSGID_CCP_CRO, 0, {0x0E, 0x06, 0x00, 0x00, 0x10, 0x00}, false,
       cro + " CMD[BUILD_CHKSUM] 4 [00 00 10 00]"},
      {"clear memory", MSGID_CCP_CRO, 0, {0x10, 0x07, 0x00, 0x01, 0x00, 0x00}, false,
       cro + " CMD[CLEAR_MEMORY] 4 [00 01 00 00]"},
      {"select calibration page", MSGID_CCP_CRO, 0, {0x11, 0x08}, false, cro + " CMD[SELECT_CAL_PAGE]"},
      {"unlock of eight bytes", MSGID_CCP_CRO, 0, {0x13, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, false,
       cro + " CMD[UNLOCK] 6 [01 02 03 04 05 06]"},
      {"exchange ID", MSGID_CCP_CRO, 0, {0x17, 0x0A, 0x01}, false, cro + " CMD[EXCHANGE_ID] 1 [01]"},
      {"program", MSGID_CCP_CRO, 0, {0x18, 0x0B, 0x01, 0xEE}, false, cro + " CMD[PROGRAM] 2 [01 ee]"},
      {"move", MSGID_CCP_CRO, 0, {0x19, 0x0C, 0x00, 0x00, 0x01, 0x00}, false, cro + " CMD[MOVE] 4 [00 00 01 00]"},
      {"diagnostic service", MSGID_CCP_CRO, 0, {0x20, 0x0D, 0x00, 0x01}, false,
       cro + " CMD[DIAG_SERVICE] 2 [00 01]"},
      {"action service", MSGID_CCP_CRO, 0, {0x21, 0x0E, 0x00, 0x02}, false,
       cro + " CMD[ACTION_SERVICE] 2 [00 02]"},
      {"program of six", MSGID_CCP_CRO, 0, {0x22, 0x0F, 1, 2, 3, 4, 5, 6}, false,
       cro + " CMD[PROGRAM_6] 6 [01 02 03 04 05 06]"},
      {"download of six", MSGID_CCP_CRO, 0, {0x23, 0x10, 6, 5, 4, 3, 2, 1}, false,
       cro + " CMD[DNLOAD_6] 6 [06 05 04 03 02 01]"},
      {"unknown code of two bytes", MSGID_CCP_CRO, 0, {0x1A, 0x00}, false, cro + " CMD[INVALID_COMMAND_CODE]"},
      {"code 0 with bytes", MSGID_CCP_CRO, 0, {0x00, 0x00, 0x42}, false, cro + " CMD[INVALID_COMMAND_CODE] 1 [42]"},
      {"single byte", MSGID_CCP_CRO, 0, {0x04}, false, cro + " CMD[UPLOAD]"},
      {"longer than a CAN frame", MSGID_CCP_CRO, 0, {0x13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false,
       cro + " CMD[UNLOCK] 9 [01 02 03 04 05 06 07 08 09]"},
  });
}

// Addresses, CAN identifiers and the prescaler follow the ECU's byte order; the station
// addresses of connect and disconnect are least significant byte first either way.
TEST(CcpLinesTest, MultiByteParametersInTheEcusByteOrder) {
  // Bytes that differ from one another, so the two orders cannot give the same result: 00 01 02 03
  // is 0x00010203 one way and 0x03020100 the other.
  const Bytes setMta{0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03};
  // The prescaler bytes 01 02 read as 0x0102 = 258 or as 0x0201 = 513.
  const Bytes startStop{0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x02};
  // The identifier 0x6F1 turns into 0xF1060000 when the first byte is taken as least significant.
  const Bytes daqSize{0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0xF1};
  // Short upload and write DAQ appear here with the least significant byte first; the other order
  // is covered with the named parameters above.
  const Bytes shortUp{0x0F, 0x00, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};
  const Bytes writeDaq{0x16, 0x00, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};
  // 34 12 must read as 0x1234 for both settings. If the station address followed the ECU's order,
  // one of the two rows would give 0x3412.
  const Bytes connect{0x01, 0x00, 0x34, 0x12};
  const Bytes disconnect{0x07, 0x00, 0x01, 0x00, 0x34, 0x12};
  expectCcpLines({
      {"address, first byte most significant", MSGID_CCP_CRO, 0, setMta, false,
       cro + " CMD[SET_MTA] [MTA=0, Address=0x00010203]"},
      {"address, first byte least significant", MSGID_CCP_CRO, 0, setMta, true,
       cro + " CMD[SET_MTA] [MTA=0, Address=0x03020100]"},
      {"prescaler, first byte most significant", MSGID_CCP_CRO, 0, startStop, false,
       cro + " CMD[START_STOP][START DAQ= 0, Last ODT= 0, EventChannel= 0, Prescaler=258]"},
      {"prescaler, first byte least significant", MSGID_CCP_CRO, 0, startStop, true,
       cro + " CMD[START_STOP][START DAQ= 0, Last ODT= 0, EventChannel= 0, Prescaler=513]"},
      {"CAN identifier, first byte most significant", MSGID_CCP_CRO, 0, daqSize, false,
       cro + " CMD[GET_DAQ_SIZE][DAQ= 0, CAN-Id=0x000006F1]"},
      {"CAN identifier, first byte least significant", MSGID_CCP_CRO, 0, daqSize, true,
       cro + " CMD[GET_DAQ_SIZE][DAQ= 0, CAN-Id=0xF1060000]"},
      {"short upload, first byte least significant", MSGID_CCP_CRO, 0, shortUp, true,
       cro + " CMD[SHORT_UP][Signal: Length= 1, Address=0x78563412]"},
      {"write DAQ, first byte least significant", MSGID_CCP_CRO, 0, writeDaq, true,
       cro + " CMD[WRITE_DAQ][Signal: Length= 1, Address=0x78563412]"},
      {"connect of an ECU that sends most significant first", MSGID_CCP_CRO, 0, connect, false,
       cro + " CMD[CONNECT] [Station address=0x1234]"},
      {"connect of an ECU that sends least significant first", MSGID_CCP_CRO, 0, connect, true,
       cro + " CMD[CONNECT] [Station address=0x1234]"},
      {"disconnect of an ECU that sends most significant first", MSGID_CCP_CRO, 0, disconnect, false,
       cro + " CMD[DISCONNECT][End of session, Station address=0x1234]"},
      {"disconnect of an ECU that sends least significant first", MSGID_CCP_CRO, 0, disconnect, true,
       cro + " CMD[DISCONNECT][End of session, Station address=0x1234]"},
  });
}

// The command belongs to ECU 1, printed as ECU[2]. Both neighbours are set to the opposite order,
// so a lookup that is off by one, such as one with the printed number 2, would give 0x03020100
// instead of 0x00010203.
TEST(CcpLinesTest, OnlyTheEcuOfTheCommandCountsForItsByteOrder) {
  const auto message = linecases::decode(msgtest::buildRecord(
      MSGID_CCP_CRO, linecases::kStamp, ccpPayload(1, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03})));
  MessageTextFormatter formatter;
  formatter.xcpIntelByteOrder()[0] = 1;
  // Sets the entry explicitly to 0, which must mean the same as having no entry: most significant
  // byte first.
  formatter.xcpIntelByteOrder()[1] = 0;
  formatter.xcpIntelByteOrder()[2] = 1;
  EXPECT_EQ(formatter.format(*message),
            linecases::kTime4 + "  CCP_CRO     | ECU[2] CMD[SET_MTA] [MTA=0, Address=0x00010203]");
}

// The first byte selects the type: 0xFF a command return, named by the second byte, 0xFE an event,
// and the rest DAQ data, as does an object without bytes. Here the count covers the whole object,
// first byte included, and an empty one prints as 0 []. Above 8 bytes the count is kept but an
// error text without a closing bracket replaces the list. With fifteen bytes of 0xFF the second
// byte is no known return code, hence INVALID_COMMAND_RETURNCODE.
TEST(CcpLinesTest, DataObjects) {
  expectCcpLines({
      {"command return", MSGID_CCP_DTO, 0, {0xFF, 0x00, 0x05}, false, dto + "CRM(CMD_OK)] 3 [ff 00 05]"},
      {"command return with an error", MSGID_CCP_DTO, 0, {0xFF, 0x33, 0x06, 0, 0, 0, 0, 0}, false,
       dto + "CRM(ERR-C3_ACCESS_DENIED)] 8 [ff 33 06 00 00 00 00 00]"},
      {"return code outside the table", MSGID_CCP_DTO, 0, {0xFF, 0x01, 0x07}, false,
       dto + "CRM(INVALID_COMMAND_RETURNCODE)] 3 [ff 01 07]"},
      {"event message", MSGID_CCP_DTO, 0, {0xFE, 0x22, 0x00}, false, dto + "EM] 3 [fe 22 00]"},
      {"DAQ data", MSGID_CCP_DTO, 0, {0x05, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}, false,
       dto + "DAQ] 8 [05 11 22 33 44 55 66 77]"},
      {"DAQ data of the first ODT", MSGID_CCP_DTO, 0, {0x00, 0xAB}, false, dto + "DAQ] 2 [00 ab]"},
      {"empty object", MSGID_CCP_DTO, 0, {}, false, dto + "DAQ] 0 []"},
      {"ECU counted from 1", MSGID_CCP_DTO, 2, {0xFE}, false,
       linecases::kTime4 + "  CCP_DTO     | ECU[3], PID_TYPE[EM] 1 [fe]"},
      {"nine bytes", MSGID_CCP_DTO, 0, {0x05, 1, 2, 3, 4, 5, 6, 7, 8}, false,
       dto + "DAQ] 9 [Error: Invalid DLC!"},
      {"fifteen bytes of a command return", MSGID_CCP_DTO, 0, Bytes(15, 0xFF), false,
       dto + "CRM(INVALID_COMMAND_RETURNCODE)] 15 [Error: Invalid DLC!"},
      {"six decimals", MSGID_CCP_DTO, 0, {0xFE}, false,
       linecases::kTime6 + "  CCP_DTO     | ECU[1], PID_TYPE[EM] 1 [fe]", 6},
  });
}

}  // namespace
}  // namespace ccplines_test

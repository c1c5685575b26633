/*
 * Checks the functions that turn CCP and XCP protocol codes into text, comparing whole tables of
 * codes with the exact strings expected. Tables with one text per code go through expectTexts,
 * while the XCP error codes have a loop of their own because they are signed and carry three texts
 * each. Besides the named codes, the tables probe values in gaps and just past the ends, which
 * must give the fallback text. The fallback wording differs between functions, so it is spelled
 * out in each row.
 */
#include "conversion/text/ProtocolTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One row of a table: a code and the text it must give. The text is a std::string, so EXPECT_EQ
// compares characters even if the function under test returns a char pointer.
struct CodeText {
  // Wide enough for every uint32_t value, including the 0xFFFFFFFF used for packet types, which a
  // braced list could not put into an int32_t without a narrowing error.
  int64_t code;
  std::string text;
};

// Takes the conversion function as a template parameter, so functions with different return types
// can share the loop. The name passed must not be overloaded, or the type cannot be deduced.
template <typename Function>
void expectTexts(Function toText, const std::vector<CodeText>& cases, const char* what) {
  for (const auto& c : cases) {
    // A failure in any table is reported at this same line, so the table name and the code are
    // what identify the row. std::hex must come before the code and lasts only for this one
    // message. EXPECT_EQ lets the loop go on, so one run lists all wrong rows.
    EXPECT_EQ(toText(static_cast<uint32_t>(c.code)), c.text) << what << " 0x" << std::hex << c.code;
  }
}

TEST(ProtocolTextsTest, CcpCommandsEveryNameAndTheGaps) {
  // The named codes are 0x01 to 0x09, 0x0C to 0x19, 0x1B and 0x20 to 0x23; the rows after them
  // test the holes and both outer edges. 0x101 has the low byte of CONNECT and must still be
  // invalid, so the lookup has to use the whole value and not cut it to a byte.
  expectTexts(ccpCommandToString, {
      {0x01, "CONNECT"},
      {0x12, "GET_SEED"},
      {0x02, "SET_MTA"},
      {0x13, "UNLOCK"},
      {0x03, "DNLOAD"},
      {0x14, "GET_DAQ_SIZE"},
      {0x04, "UPLOAD"},
      {0x15, "SET_DAQ_PTR"},
      {0x05, "TEST"},
      {0x16, "WRITE_DAQ"},
      {0x06, "START_STOP"},
      {0x17, "EXCHANGE_ID"},
      {0x07, "DISCONNECT"},
      {0x18, "PROGRAM"},
      {0x08, "START_STOP_ALL"},
      {0x19, "MOVE"},
      {0x09, "GET_ACTIVE_CAL_PAGE"},
      {0x1B, "GET_CCP_VERSION"},
      {0x0C, "SET_S_STATUS"},
      {0x20, "DIAG_SERVICE"},
      {0x0D, "GET_S_STATUS"},
      {0x21, "ACTION_SERVICE"},
      {0x0E, "BUILD_CHKSUM"},
      {0x22, "PROGRAM_6"},
      {0x0F, "SHORT_UP"},
      {0x23, "DNLOAD_6"},
      {0x10, "CLEAR_MEMORY"},
      {0x11, "SELECT_CAL_PAGE"},
      {0x00, "INVALID_COMMAND_CODE"},
      {0x0A, "INVALID_COMMAND_CODE"},
      {0x0B, "INVALID_COMMAND_CODE"},
      {0x1A, "INVALID_COMMAND_CODE"},
      {0x1C, "INVALID_COMMAND_CODE"},
      {0x1F, "INVALID_COMMAND_CODE"},
      {0x24, "INVALID_COMMAND_CODE"},
      {0x101, "INVALID_COMMAND_CODE"},
  }, "CCP command");
}

TEST(ProtocolTextsTest, CcpReturnCodesWithTheLineFallback) {
  // The invalid rows sit directly behind the named groups: 0x01 after 0x00, 0x12 after 0x11 and
  // 0x37 after 0x36. 0x100 would read as CMD_OK if only its low byte counted, turning an unknown
  // code into a success.
  expectTexts(ccpReturnCodeToString, {
      {0x00, "CMD_OK"},
      {0x23, "ERR-C2_CODE_REQUEST"},
      {0x10, "ERR-C1_CMD_BUSY"},
      {0x30, "ERR-C3_CMD_UNKNOWN"},
      {0x11, "ERR-C1_DAQ_BUSY"},
      {0x31, "ERR-C3_CMD_SYNTAX"},
      {0x18, "ERR-C1_KEY_REQUEST"},
      {0x32, "ERR-C3_OUT_OF_RANGE"},
      {0x19, "ERR-C1_STATUS_REQUEST"},
      {0x33, "ERR-C3_ACCESS_DENIED"},
      {0x20, "ERR-C2_COLD_START_REQUEST"},
      {0x34, "ERR-C3_OVERLOAD"},
      {0x21, "ERR-C2_CAL_INIT_REQUEST"},
      {0x35, "ERR-C3_ACCESS_LOCKED"},
      {0x22, "ERR-C2_DAQ_INIT_REQUEST"},
      {0x36, "ERR-C3_RSC_FCT_NOT_AVAILABLE"},
      {0x01, "INVALID_COMMAND_RETURNCODE"},
      {0x12, "INVALID_COMMAND_RETURNCODE"},
      {0x37, "INVALID_COMMAND_RETURNCODE"},
      {0x100, "INVALID_COMMAND_RETURNCODE"},
  }, "CCP return code");
}

// The table is the older command set: codes the later revisions added below 0xC7 are invalid here.
TEST(ProtocolTextsTest, XcpCommandsEveryNameAndTheEdges) {
  // The names run without a gap from 0xFF down to 0xC7, so 0xC6 is the first code that must fall
  // back. 0x1FF shares its low byte with CONNECT and checks that higher bits are not dropped.
  expectTexts(xcpCommandToString, {
      {0xFF, "CONNECT"},
      {0xFE, "DISCONNECT"},
      {0xFD, "GET_STATUS"},
      {0xFC, "SYNCH"},
      {0xFB, "GET_COMM_MODE_INFO"},
      {0xFA, "GET_ID"},
      {0xF9, "SET_REQUEST"},
      {0xF8, "GET_SEED"},
      {0xF7, "UNLOCK"},
      {0xF6, "SET_MTA"},
      {0xF5, "UPLOAD"},
      {0xF4, "SHORT_UPLOAD"},
      {0xF3, "BUILD_CHECKSUM"},
      {0xF2, "TRANSPORT_LAYER_CMD"},
      {0xF1, "USER_CMD"},
      {0xF0, "DOWNLOAD"},
      {0xEF, "DOWNLOAD_NEXT"},
      {0xEE, "DOWNLOAD_MAX"},
      {0xED, "SHORT_DOWNLOAD"},
      {0xEC, "MODIFY_BITS"},
      {0xEB, "SET_CAL_PAGE"},
      {0xEA, "GET_CAL_PAGE"},
      {0xE9, "GET_PAG_PROCESSOR"},
      {0xE8, "GET_SEGMENT_INFO"},
      {0xE7, "GET_PAGE_INFO"},
      {0xE6, "SET_SEGMENT_MODE"},
      {0xE5, "GET_SEGMENT_MODE"},
      {0xE4, "COPY_CAL_PAGE"},
      {0xE3, "CLEAR_DAQ_LIST"},
      {0xE2, "SET_DAQ_PTR"},
      {0xE1, "WRITE_DAQ"},
      {0xE0, "SET_DAQ_LIST_MODE"},
      {0xDF, "GET_DAQ_LIST_MODE"},
      {0xDE, "START_STOP_DAQ_LIST"},
      {0xDD, "START_STOP_SYNCH"},
      {0xDC, "GET_DAQ_CLOCK"},
      {0xDB, "READ_DAQ"},
      {0xDA, "GET_DAQ_PROCESSOR_INFO"},
      {0xD9, "GET_DAQ_RESOLUTION_INFO"},
      {0xD8, "GET_DAQ_LIST_INFO"},
      {0xD7, "GET_DAQ_EVENT_INFO"},
      {0xD6, "FREE_DAQ"},
      {0xD5, "ALLOC_DAQ"},
      {0xD4, "ALLOC_ODT"},
      {0xD3, "ALLOC_ODT_ENTRY"},
      {0xD2, "PROGRAM_START"},
      {0xD1, "PROGRAM_CLEAR"},
      {0xD0, "PROGRAM"},
      {0xCF, "PROGRAM_RESET"},
      {0xCE, "GET_PGM_PROCESSOR_INFO"},
      {0xCD, "GET_SECTOR_INFO"},
      {0xCC, "PROGRAMM_PREPARE"},
      {0xCB, "PROGRAM_FORMAT"},
      {0xCA, "PROGRAM_NEXT"},
      {0xC9, "PROGRAM_MAX"},
      {0xC8, "PROGRAM_VERIFY"},
      {0xC7, "WRITE_DAQ_MULTIPLE"},
      {0xC6, "INVALID_COMMAND_CODE"},
      {0xC5, "INVALID_COMMAND_CODE"},
      {0xC0, "INVALID_COMMAND_CODE"},
      {0x00, "INVALID_COMMAND_CODE"},
      {0x1FF, "INVALID_COMMAND_CODE"},
      {0x100, "INVALID_COMMAND_CODE"},
  }, "XCP command");
}

// One XCP error with the result expected from each of the three functions. The code is signed
// because -1 is a value with a meaning of its own.
struct ErrorTexts {
  int32_t code;
  const char* name;
  const char* description;
  const char* severity;
};

TEST(ProtocolTextsTest, XcpErrorsNameDescriptionAndSeverity) {
  // -1 gives ERR_NOT_SET from all three functions, whereas -2 is an ordinary invalid code, so a
  // plain test for negative values would not pass. 0x2B and 0x34 lie just behind the two last
  // named groups, and 0x100 must not be taken for CMD_SYNCH through its low byte. Among the named
  // codes, severity is S0 only for 0x00 and S3 only for 0x32; the others have S2.
  const ErrorTexts cases[] = {
      {-1, "ERR_NOT_SET", "ERR_NOT_SET", "ERR_NOT_SET"},
      {0x00, "CMD_SYNCH", "Command processor synchronization", "S0"},
      {0x10, "CMD_BUSY", "Command was not executed", "S2"},
      {0x11, "DAQ_ACTIVE", "Command rejected because DAQ is running", "S2"},
      {0x12, "PGM_ACTIVE", "Command rejected because PGM is running", "S2"},
      {0x20, "CMD_UNKNOWN", "Unknown command or not implemented optional command", "S2"},
      {0x21, "CMD_SYNTAX", "Command syntax invalid", "S2"},
      {0x22, "OUT_OF_RANGE", "Command syntax valid but command parameter(s) out of range", "S2"},
      {0x23, "WRITE_PROTECTED", "he memory location is write protected", "S2"},
      {0x24, "ACCESS_DENIED", "The memory location is not accessible", "S2"},
      {0x25, "ACCESS_LOCKED", "Access denied, Seed & Key is required", "S2"},
      {0x26, "PAGE_NOT_VALID", "Selected page not available", "S2"},
      {0x27, "MODE_NOT_VALID", "Selected page mode not available", "S2"},
      {0x28, "SEGMENT_NOT_VALID", "Selected segment not valid", "S2"},
      {0x29, "SEQUENCE", "Sequence error", "S2"},
      {0x2A, "DAQ_CONFIG", "DAQ configuration not valid", "S2"},
      {0x30, "MEMORY_OVERFLOW", "Memory overflow error", "S2"},
      {0x31, "GENERIC", "Generic error", "S2"},
      {0x32, "VERIFY", "The slave internal program verify routine detects an error", "S3"},
      {0x33, "RESOURCE_TMP_NOT_ACCESSIBLE", "Access to the requested resource is temporary not possible", "S2"},
      {0x2B, "INVALID_ERROR_CODE", "INVALID_ERROR_CODE", "INVALID_ERROR_CODE"},
      {0x34, "INVALID_ERROR_CODE", "INVALID_ERROR_CODE", "INVALID_ERROR_CODE"},
      {0x35, "INVALID_ERROR_CODE", "INVALID_ERROR_CODE", "INVALID_ERROR_CODE"},
      {-2, "INVALID_ERROR_CODE", "INVALID_ERROR_CODE", "INVALID_ERROR_CODE"},
      {0x100, "INVALID_ERROR_CODE", "INVALID_ERROR_CODE", "INVALID_ERROR_CODE"},
  };
  for (const auto& c : cases) {
    // The expected texts here are char pointers. EXPECT_EQ compares the characters only while the
    // function returns a string class; with two char pointers it would compare addresses. The code
    // is printed in decimal, which keeps -1 and -2 readable.
    EXPECT_EQ(xcpErrorToString(c.code), c.name) << c.code;
    EXPECT_EQ(xcpErrorDescription(c.code), c.description) << c.code;
    EXPECT_EQ(xcpErrorSeverity(c.code), c.severity) << c.code;
  }
}

TEST(ProtocolTextsTest, XcpEventsEveryNameAndTheGaps) {
  // Named events form three groups, 0x00 to 0x03, 0x05 to 0x0B and 0xFE to 0xFF. 0x04 tests the
  // single hole, 0x0C and 0xFD the two ends of the large one, and 0x80 its middle. 0x1FF would
  // become the transport event if it were cut to a byte.
  expectTexts(xcpEventToString, {
      {0x00, "EV-S0_RESUME_MODE"},
      {0x01, "EV-S0_CLEAR_DAQ"},
      {0x02, "EV-S0_STORE_DAQ"},
      {0x03, "EV-S0_STORE_CAL"},
      {0x05, "EV-S1_CMD_PENDING"},
      {0x06, "EV-S1_DAQ_OVERLOAD"},
      {0x07, "EV-S3_SESSION_TERMINATED"},
      {0x08, "EV-S0_TIME_SYNC"},
      {0x09, "EV-S0-S3_STIM_TIMEOUT"},
      {0x0A, "EV-S1_SLEEP"},
      {0x0B, "EV-S1_WAKE_UP"},
      {0xFE, "EV-S0_USER"},
      {0xFF, "EV-Sx_TRANSPORT"},
      {0x04, "invalid event code"},
      {0x0C, "invalid event code"},
      {0x80, "invalid event code"},
      {0xFD, "invalid event code"},
      {0x1FF, "invalid event code"},
  }, "XCP event");
}

TEST(ProtocolTextsTest, SmallXcpTables) {
  // Zero has a name of its own here and is not the fallback, which starts at 8. 0xFFFFFFFF is the
  // largest possible argument and guards against an index computed without a range check.
  expectTexts(xcpPacketTypeToString, {
      {0, "UNKNOWN"}, {1, "CMD"}, {2, "RES"}, {3, "ERR"}, {4, "EVT"}, {5, "SRV"}, {6, "DAQ"}, {7, "STM"},
      {8, "INVALID_PACKET_TYPE"}, {0xFFFFFFFF, "INVALID_PACKET_TYPE"},
  }, "packet type");
  expectTexts(xcpServiceRequestToString, {
      {0, "SERV_RESET"}, {1, "SERV_TEXT"}, {2, "invalid service request code"},
  }, "service request");
  // 4 is a hole between named values, so a check against the highest code alone would not be
  // enough; 6 is the first value past the end.
  expectTexts(odtIdentificationTypeToString, {
      {0, "ABSOLUTE_ODT_NUMBER"}, {1, "RELATIVE_ODT_ABSOLUTE_DAQ_BYTE"}, {2, "RELATIVE_ODT_ABSOLUTE_DAQ_WORD"},
      {3, "RELATIVE_ODT_ABSOLUTE_DAQ_ALIGNED"}, {4, "invalid type"}, {5, "CTO_PACKET_CODE"}, {6, "invalid type"},
  }, "identification type");
  // Only 1, 2 and 4 are named. 3 lies between them and must fall back, as must 0 and the next
  // power of two, 8.
  expectTexts(addressGranularityToString, {
      {1, "BYTE"}, {2, "WORD"}, {3, "Invalid AG typed"}, {4, "DWORD"}, {0, "Invalid AG typed"}, {8, "Invalid AG typed"},
  }, "address granularity");
}

}  // namespace

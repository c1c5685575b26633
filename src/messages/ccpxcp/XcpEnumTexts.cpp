/*
 * Turns numeric XCP codes into display text by linear search through constant tables. Callers
 * reach the tables in two ways: the stream operators always print something, with an "invalid ..."
 * text for a value they do not know, while the name functions return a null pointer so that the
 * caller can choose its own wording. Tables that mark later protocol codes take a flag from the
 * name functions; the operators for errors, events and commands go through those functions and
 * always ask for the later codes too. Nothing here changes state, and the returned pointers refer
 * to static data, so callers neither free them nor have to copy them.
 */
#include "messages/ccpxcp/XcpEnumTexts.h"

#include <span>

namespace xcp {

namespace {

// Row of a plain table. The values need not be contiguous or start at 0, which is why the tables
// are searched rather than indexed.
struct NamedValue {
  int32_t value;
  const char* text;
};

// Codes that later revisions of the protocol added carry `later`: the text lines of trace
// messages show them as invalid, as texts already stored do.
struct LaterNamedValue {
  int32_t value;
  const char* text;
  bool later;
};

// The text of the value, or the fallback when the table does not name it.
const char* lookUp(std::span<const NamedValue> table, int64_t value, const char* fallback) {
  // The wanted value stays 64 bits wide in the comparison, so an oversized one cannot wrap onto a
  // valid code: 4294967297 (2^32 + 1) does not match row 1 and gets the fallback.
  for (const auto& entry : table) {
    if (entry.value == value) return entry.text;
  }
  return fallback;
}

// Chosen by the row type of the table passed in. It has no fallback parameter: a null pointer
// stands both for a code the table lacks and for a later code that the caller did not ask for, and
// the two cannot be told apart.
const char* lookUp(std::span<const LaterNamedValue> table, int64_t value, bool withLaterCodes) {
  for (const auto& entry : table) {
    // The condition groups as (later and not withLaterCodes). With the event table, 0x0C gives a
    // null pointer when the flag is false and its text when it is true; 0x0A gives "EV-S1_SLEEP"
    // either way.
    if (entry.value == value) return entry.later && !withLaterCodes ? nullptr : entry.text;
  }
  return nullptr;
}

// Common body of the operators backed by a plain table. The explicit cast accepts scoped enums as
// well. The fallback must be a real text here, because streaming a null character pointer is
// undefined; only the name functions may pass null to the lookup.
template <class E>
std::ostream& writeNamed(std::ostream& os, std::span<const NamedValue> table, E value, const char* fallback) {
  return os << lookUp(table, static_cast<int32_t>(value), fallback);
}

constexpr const char* kInvalidType = "invalid type";
// Shared by the level-1 operator and the three transport-layer command operators, so this text
// alone does not show which kind of command was being printed.
constexpr const char* kInvalidLevel1 = "invalid lvl 1 command code";

constexpr NamedValue kTransportTypes[] = {{0, "UNKNOWN"}, {1, "ETH"}, {2, "CAN"}, {3, "FR"}, {4, "CAN FD"}};
constexpr NamedValue kDirections[] = {{0, "UNKNOWN"}, {1, "Rx"}, {2, "Tx"}};
// Each packet kind has its long name and the short one of the text lines.
struct PacketTypeNames {
  int32_t value;
  const char* text;
  const char* shortText;
};
// These rows carry two texts and so do not fit the plain lookup; the stream operator and
// packetTypeShortName each walk the table themselves. Type 6, for example, streams as "DTO_DAQ"
// but has the short name "DAQ".
constexpr PacketTypeNames kPacketTypes[] = {{0, "UNKNOWN", "UNKNOWN"}, {1, "CTO_CMD", "CMD"},  {2, "CTO_RES", "RES"},
                                            {3, "CTO_ERR", "ERR"},     {4, "CTO_EV", "EVT"},   {5, "CTO_SERV", "SRV"},
                                            {6, "DTO_DAQ", "DAQ"},     {7, "DTO_STIM", "STM"}};
// Value 4 has no row, so it prints as "invalid type" and identificationTypeName returns null for
// it.
constexpr NamedValue kIdentificationTypes[] = {{0, "ABSOLUTE_ODT_NUMBER"},
                                               {1, "RELATIVE_ODT_ABSOLUTE_DAQ_BYTE"},
                                               {2, "RELATIVE_ODT_ABSOLUTE_DAQ_WORD"},
                                               {3, "RELATIVE_ODT_ABSOLUTE_DAQ_ALIGNED"},
                                               {5, "CTO_PACKET_CODE"}};
// The value is the time stamp's size in bytes, so 3 has no row and prints as "invalid type".
constexpr NamedValue kTimestampSizes[] = {{0, "NO"}, {1, "BYTE"}, {2, "WORD"}, {4, "DWORD"}};
// The values do not rise with duration: 0 to 9 climb from 1 ns to 1 s, then 10 to 12 are the
// picosecond units. Do not compare unit codes to find the coarser one.
constexpr NamedValue kTimestampUnits[] = {{0, "1 NS"},   {1, "10 NS"}, {2, "100 NS"}, {3, "1 US"},  {4, "10 US"},
                                          {5, "100 US"}, {6, "1 MS"},  {7, "10 MS"},  {8, "100 MS"}, {9, "1 S"},
                                          {10, "1 PS"},  {11, "10 PS"}, {12, "100 PS"}};
// Granularities are sizes in bytes, so there is no row for 0, unlike in the time-stamp size table.
// addressGranularityName returns null for 0.
constexpr NamedValue kAddressGranularities[] = {{1, "BYTE"}, {2, "WORD"}, {4, "DWORD"}};
constexpr NamedValue kOdtEntrySizeGranularities[] = {{1, "BYTE"}, {2, "WORD"}, {4, "DWORD"}, {8, "DLONG"}};
constexpr NamedValue kDaqConfigTypes[] = {{0, "STATIC"}, {1, "DYNAMIC"}};
// Value 2 is not assigned, so 3 follows 1 and a 2 prints as "invalid type".
constexpr NamedValue kAddressExtensions[] = {{0, "FREE"}, {1, "ODT"}, {3, "DAQ"}};
constexpr NamedValue kOptimisationTypes[] = {{0, "DEFAULT"},     {1, "ODT_TYPE_16"},        {2, "ODT_TYPE_32"},
                                             {3, "ODT_TYPE_64"}, {4, "ODT_TYPE_ALIGNMENT"}, {5, "MAX_ENTRY_SIZE"}};
constexpr NamedValue kOverloadIndications[] = {{0, "NO"}, {1, "PID"}, {2, "EVENT"}};
// Starts at 1, and 3 is the combination of 1 and 2; a 0 prints as "invalid type".
constexpr NamedValue kDaqDirections[] = {{1, "DAQ"}, {2, "STIM"}, {3, "BOTH"}};
constexpr NamedValue kEventConsistencies[] = {{0, "ODT"}, {1, "DAQ"}, {2, "EVENT"}};
constexpr NamedValue kServiceRequestCodes[] = {{0, "SERV_RESET"}, {1, "SERV_TEXT"}};
constexpr NamedValue kLevel1Commands[] = {
    {0x00, "GET_VERSION"}, {0x01, "SET_DAQ_PACKGED_MODE"}, {0x02, "GET_DAQ_PACKGED_MODE"}, {0xFD, "ASAM_POD"}};
// The three transport-layer tables reuse the same numbers with different meanings: 0xFE is
// "CAN_GET_DAQ_ID" for CAN, "FLX_FLX_ACTIVATE" for FlexRay, and has no row for Ethernet. The enum
// type that is streamed picks the table, so the caller must first convert the code to the type
// matching the transport.
constexpr NamedValue kCanTlCommands[] = {{0xFF, "CAN_GET_SLAVE_ID"},
                                         {0xFE, "CAN_GET_DAQ_ID"},
                                         {0xFD, "CAN_SET_DAQ_ID"},
                                         {0xFA, "CAN_GET_DAQ_CLOCK_MULTICAST"}};
constexpr NamedValue kEthTlCommands[] = {{0xFF, "ETH_GET_SLAVE_ID"},
                                         {0xFD, "ETH_GET_SLAVE_ID_EXTENDED"},
                                         {0xFC, "ETH_GET_SLAVE_IP_ADDRESS"},
                                         {0xFA, "ETH_GET_DAQ_CLOCK_MULTICAST"}};
constexpr NamedValue kFlxTlCommands[] = {{0xFF, "FLX_FLX_ASSIGN"},      {0xFE, "FLX_FLX_ACTIVATE"},
                                         {0xFD, "FLX_FLC_DEACTIVATE"},  {0xFC, "FLX_GET_DAQ_FLX_BUF"},
                                         {0xFB, "FLX_SET_DAQ_FLX_BUF"}, {0xFA, "FLX_GET_DAQ_CLOCK_MULTICAST"}};
// Error rows hold a name, a description and a severity instead of one text, so errorCodeTexts
// searches them with its own loop and hands out the whole group.
struct ErrorEntry {
  int32_t value;
  ErrorCodeTexts texts;
  bool later;
};
// The -1 row makes "no error code" a value with texts of its own, so errorCodeTexts(-1, ...) does
// not return null, whereas the event and service request tables have no such row and give null for
// -1.
constexpr ErrorEntry kErrorCodes[] = {
    {-1, {"ERR_NOT_SET", "ERR_NOT_SET", "ERR_NOT_SET"}, false},
    {0x00, {"CMD_SYNCH", "Command processor synchronization", "S0"}, false},
    {0x10, {"CMD_BUSY", "Command was not executed", "S2"}, false},
    {0x11, {"DAQ_ACTIVE", "Command rejected because DAQ is running", "S2"}, false},
    {0x12, {"PGM_ACTIVE", "Command rejected because PGM is running", "S2"}, false},
    {0x20, {"CMD_UNKNOWN", "Unknown command or not implemented optional command", "S2"}, false},
    {0x21, {"CMD_SYNTAX", "Command syntax invalid", "S2"}, false},
    {0x22, {"OUT_OF_RANGE", "Command syntax valid but command parameter(s) out of range", "S2"}, false},
    // The lost capital is what stored texts carry.
    {0x23, {"WRITE_PROTECTED", "he memory location is write protected", "S2"}, false},
    {0x24, {"ACCESS_DENIED", "The memory location is not accessible", "S2"}, false},
    {0x25, {"ACCESS_LOCKED", "Access denied, Seed & Key is required", "S2"}, false},
    {0x26, {"PAGE_NOT_VALID", "Selected page not available", "S2"}, false},
    {0x27, {"MODE_NOT_VALID", "Selected page mode not available", "S2"}, false},
    {0x28, {"SEGMENT_NOT_VALID", "Selected segment not valid", "S2"}, false},
    {0x29, {"SEQUENCE", "Sequence error", "S2"}, false},
    {0x2A, {"DAQ_CONFIG", "DAQ configuration not valid", "S2"}, false},
    {0x30, {"MEMORY_OVERFLOW", "Memory overflow error", "S2"}, false},
    {0x31, {"GENERIC", "Generic error", "S2"}, false},
    {0x32, {"VERIFY", "The slave internal program verify routine detects an error", "S3"}, false},
    {0x33, {"RESOURCE_TMP_NOT_ACCESSIBLE", "Access to the requested resource is temporary not possible", "S2"}, false},
    {0x34, {"SUBCMD_UNKNOWN", "Unknown sub command", "S2"}, true},
    {0x35, {"TIMECORR_STATE_CHANGE", "Time correlation state change", "S2"}, true},
};
// The severity is already part of each text here, while for errors the stream operator puts it
// together from separate fields. Code 0x04 has no row and is unknown whatever the flag says.
constexpr LaterNamedValue kEventCodes[] = {
    {0x00, "EV-S0_RESUME_MODE", false},        {0x01, "EV-S0_CLEAR_DAQ", false},
    {0x02, "EV-S0_STORE_DAQ", false},          {0x03, "EV-S0_STORE_CAL", false},
    {0x05, "EV-S1_CMD_PENDING", false},        {0x06, "EV-S1_DAQ_OVERLOAD", false},
    {0x07, "EV-S3_SESSION_TERMINATED", false}, {0x08, "EV-S0_TIME_SYNC", false},
    {0x09, "EV-S0-S3_STIM_TIMEOUT", false},    {0x0A, "EV-S1_SLEEP", false},
    {0x0B, "EV-S1_WAKE_UP", false},            {0x0C, "EV-S0_ECU_STATE_CHANGE", true},
    {0xFD, "EV-Sx_POD", true},                 {0xFE, "EV-S0_USER", false},
    {0xFF, "EV-Sx_TRANSPORT", false}};
// Covers 0xC0 and then 0xC5 to 0xFF without a gap. 0xC1 to 0xC4 have no row: as a cmdCode_t such a
// value prints "invalid command code", although as an m2sPid_t it still falls into the "CMD_xxx"
// range.
constexpr LaterNamedValue kCommandCodes[] = {{0xC0, "LEVEL1_INDICATOR", true},
                                        {0xC5, "DTO_CTR_PROPERTIES", true},
                                        {0xC6, "TIME_CORRELATION_PROPERTIES", true},
                                        {0xC7, "WRITE_DAQ_MULTIPLE", false},
                                        {0xC8, "PROGRAM_VERIFY", false},
                                        {0xC9, "PROGRAM_MAX", false},
                                        {0xCA, "PROGRAM_NEXT", false},
                                        {0xCB, "PROGRAM_FORMAT", false},
                                        {0xCC, "PROGRAMM_PREPARE", false},
                                        {0xCD, "GET_SECTOR_INFO", false},
                                        {0xCE, "GET_PGM_PROCESSOR_INFO", false},
                                        {0xCF, "PROGRAM_RESET", false},
                                        {0xD0, "PROGRAM", false},
                                        {0xD1, "PROGRAM_CLEAR", false},
                                        {0xD2, "PROGRAM_START", false},
                                        {0xD3, "ALLOC_ODT_ENTRY", false},
                                        {0xD4, "ALLOC_ODT", false},
                                        {0xD5, "ALLOC_DAQ", false},
                                        {0xD6, "FREE_DAQ", false},
                                        {0xD7, "GET_DAQ_EVENT_INFO", false},
                                        {0xD8, "GET_DAQ_LIST_INFO", false},
                                        {0xD9, "GET_DAQ_RESOLUTION_INFO", false},
                                        {0xDA, "GET_DAQ_PROCESSOR_INFO", false},
                                        {0xDB, "READ_DAQ", false},
                                        {0xDC, "GET_DAQ_CLOCK", false},
                                        {0xDD, "START_STOP_SYNCH", false},
                                        {0xDE, "START_STOP_DAQ_LIST", false},
                                        {0xDF, "GET_DAQ_LIST_MODE", false},
                                        {0xE0, "SET_DAQ_LIST_MODE", false},
                                        {0xE1, "WRITE_DAQ", false},
                                        {0xE2, "SET_DAQ_PTR", false},
                                        {0xE3, "CLEAR_DAQ_LIST", false},
                                        {0xE4, "COPY_CAL_PAGE", false},
                                        {0xE5, "GET_SEGMENT_MODE", false},
                                        {0xE6, "SET_SEGMENT_MODE", false},
                                        {0xE7, "GET_PAGE_INFO", false},
                                        {0xE8, "GET_SEGMENT_INFO", false},
                                        {0xE9, "GET_PAG_PROCESSOR", false},
                                        {0xEA, "GET_CAL_PAGE", false},
                                        {0xEB, "SET_CAL_PAGE", false},
                                        {0xEC, "MODIFY_BITS", false},
                                        {0xED, "SHORT_DOWNLOAD", false},
                                        {0xEE, "DOWNLOAD_MAX", false},
                                        {0xEF, "DOWNLOAD_NEXT", false},
                                        {0xF0, "DOWNLOAD", false},
                                        {0xF1, "USER_CMD", false},
                                        {0xF2, "TRANSPORT_LAYER_CMD", false},
                                        {0xF3, "BUILD_CHECKSUM", false},
                                        {0xF4, "SHORT_UPLOAD", false},
                                        {0xF5, "UPLOAD", false},
                                        {0xF6, "SET_MTA", false},
                                        {0xF7, "UNLOCK", false},
                                        {0xF8, "GET_SEED", false},
                                        {0xF9, "SET_REQUEST", false},
                                        {0xFA, "GET_ID", false},
                                        {0xFB, "GET_COMM_MODE_INFO", false},
                                        {0xFC, "SYNCH", false},
                                        {0xFD, "GET_STATUS", false},
                                        {0xFE, "DISCONNECT", false},
                                        {0xFF, "CONNECT", false}};

// Pairs a command code with a size. The rows using it are grouped by size, not sorted by code, so
// a binary search over them would not work.
struct CommandSize {
  int32_t command;
  int32_t size;
};

// Minimum data bytes of the positive response, per command code.
constexpr CommandSize kMinResponseDataSizes[] = {
    {0xD3, 0}, {0xD4, 0}, {0xD5, 0}, {0xD6, 0}, {0xDD, 0}, {0xE0, 0}, {0xE1, 0}, {0xE2, 0}, {0xE3, 0},
    {0xF6, 0}, {0xF9, 0}, {0xFE, 0}, {0xDE, 1}, {0xF7, 1}, {0xF8, 1}, {0xD8, 5}, {0xF2, 5}, {0xFD, 5},
    {0xD7, 6}, {0xD9, 7}, {0xDA, 7}, {0xDB, 7}, {0xDC, 7}, {0xDF, 7}, {0xF3, 7}, {0xFB, 7}, {0xFF, 7},
    {0xFA, 8}};

}  // namespace

std::ostream& operator<<(std::ostream& os, transportType_t value) {
  return writeNamed(os, kTransportTypes, value, "invalid transport type");
}
std::ostream& operator<<(std::ostream& os, direction_t value) {
  return writeNamed(os, kDirections, value, "invalid msg direction");
}
// Prints the long name; the short one is available only through packetTypeShortName.
std::ostream& operator<<(std::ostream& os, packetType_t value) {
  for (const auto& entry : kPacketTypes) {
    if (entry.value == static_cast<int32_t>(value)) return os << entry.text;
  }
  return os << "invalid packet type";
}
std::ostream& operator<<(std::ostream& os, identificationType_t value) {
  return writeNamed(os, kIdentificationTypes, value, kInvalidType);
}
std::ostream& operator<<(std::ostream& os, timestampSize_t value) {
  return writeNamed(os, kTimestampSizes, value, kInvalidType);
}
std::ostream& operator<<(std::ostream& os, timestampUnit_t value) {
  return writeNamed(os, kTimestampUnits, value, "invalid time unit");
}
std::ostream& operator<<(std::ostream& os, addressGranularity_t value) {
  return writeNamed(os, kAddressGranularities, value, kInvalidType);
}
std::ostream& operator<<(std::ostream& os, odtEntrySizeGranularity_t value) {
  return writeNamed(os, kOdtEntrySizeGranularities, value, kInvalidType);
}
std::ostream& operator<<(std::ostream& os, daqConfigType_t value) {
  return writeNamed(os, kDaqConfigTypes, value, kInvalidType);
}
std::ostream& operator<<(std::ostream& os, addressExtension_t value) {
  return writeNamed(os, kAddressExtensions, value, kInvalidType);
}
std::ostream& operator<<(std::ostream& os, optimisationType_t value) {
  return writeNamed(os, kOptimisationTypes, value, kInvalidType);
}
std::ostream& operator<<(std::ostream& os, overloadIndication_t value) {
  return writeNamed(os, kOverloadIndications, value, kInvalidType);
}
std::ostream& operator<<(std::ostream& os, daqDirection_t value) {
  return writeNamed(os, kDaqDirections, value, kInvalidType);
}
std::ostream& operator<<(std::ostream& os, eventConsistency_t value) {
  return writeNamed(os, kEventConsistencies, value, "invalid consistency");
}
std::ostream& operator<<(std::ostream& os, serviceRequestCode_t value) {
  return writeNamed(os, kServiceRequestCodes, value, "invalid service request code");
}

// Classifies by range instead of naming single codes: 0x00 to 0xBF is stimulation data and 0xC0 to
// 0xFF a command, so 0xBF prints "STIM_xxx" and 0xC0 "CMD_xxx". Anything above 0xFF or below -1 is
// reported as invalid.
std::ostream& operator<<(std::ostream& os, m2sPid_t value) {
  const auto v = static_cast<int32_t>(value);
  // -1 has a text of its own, distinct from the one for out-of-range values at the end.
  if (v == -1) return os << "INVALID";
  if (v >= 0x00 && v <= 0xBF) return os << "STIM_xxx";
  if (v >= 0xC0 && v <= 0xFF) return os << "CMD_xxx";
  return os << "invalid M2S PID";
}

// Counterpart for the other direction, with a different split: only the top four codes are single
// packet kinds, and everything from 0x00 to 0xFB is measurement data. The same number therefore
// reads differently in each direction: 0xF5 is "DAQ_xxx" here but "CMD_xxx" as an m2sPid_t.
std::ostream& operator<<(std::ostream& os, s2mPid_t value) {
  const auto v = static_cast<int32_t>(value);
  switch (v) {
    case -1: return os << "INVALID";
    case 0xFC: return os << "SERV";
    case 0xFD: return os << "EV";
    case 0xFE: return os << "ERR";
    case 0xFF: return os << "RES";
    default: break;
  }
  if (v >= 0x00 && v <= 0xFB) return os << "DAQ_xxx";
  return os << "invalid S2M PID";
}

std::ostream& operator<<(std::ostream& os, level1CmdCode_t value) {
  return writeNamed(os, kLevel1Commands, value, kInvalidLevel1);
}
std::ostream& operator<<(std::ostream& os, canTlCmd_t value) {
  return writeNamed(os, kCanTlCommands, value, kInvalidLevel1);
}
std::ostream& operator<<(std::ostream& os, ethTlCmd_t value) {
  return writeNamed(os, kEthTlCommands, value, kInvalidLevel1);
}
std::ostream& operator<<(std::ostream& os, flxTlCmd_t value) {
  return writeNamed(os, kFlxTlCommands, value, kInvalidLevel1);
}
// Builds the text from severity and name, leaving the description out: 0x22 gives
// "ERR-S2_OUT_OF_RANGE". Later codes are included, so 0x34 gives "ERR-S2_SUBCMD_UNKNOWN".
std::ostream& operator<<(std::ostream& os, errorCode_t value) {
  const ErrorCodeTexts* texts = errorCodeTexts(static_cast<int32_t>(value), true);
  if (texts == nullptr) return os << "invalid error code";
  // The unset value prints its bare name, since its severity field holds the placeholder
  // "ERR_NOT_SET" rather than a level such as S2.
  if (value == errorCode_t::NOT_SET) return os << texts->name;
  return os << "ERR-" << texts->severity << '_' << texts->name;
}
// The name function returns null for an unknown code, and null must not reach the stream, so it is
// replaced here first.
std::ostream& operator<<(std::ostream& os, eventCode_t value) {
  const char* text = eventCodeName(static_cast<int32_t>(value), true);
  return os << (text != nullptr ? text : "invalid event code");
}
std::ostream& operator<<(std::ostream& os, cmdCode_t value) {
  const char* text = commandCodeName(static_cast<int32_t>(value), true);
  return os << (text != nullptr ? text : "invalid command code");
}

// Pass false for withLaterCodes where the output must keep treating later codes as unknown: 0xC5
// then gives null, while 0xC7 gives "WRITE_DAQ_MULTIPLE" with either setting.
const char* commandCodeName(int64_t code, bool withLaterCodes) { return lookUp(kCommandCodes, code, withLaterCodes); }
const char* eventCodeName(int64_t code, bool withLaterCodes) { return lookUp(kEventCodes, code, withLaterCodes); }

const ErrorCodeTexts* errorCodeTexts(int64_t code, bool withLaterCodes) {
  // The loop variable must stay a reference, because the address of the row's texts is returned;
  // with a copy the pointer would dangle as soon as the function ends.
  for (const auto& entry : kErrorCodes) {
    if (entry.value == code) return entry.later && !withLaterCodes ? nullptr : &entry.texts;
  }
  return nullptr;
}

// Returns null for an unknown type, unlike the stream operator, which prints a text. Type 0 is
// known and gives "UNKNOWN", so a null check does not catch it.
const char* packetTypeShortName(int64_t type) {
  for (const auto& entry : kPacketTypes) {
    if (entry.value == type) return entry.shortText;
  }
  return nullptr;
}

// These wrappers pass null as the fallback, so callers must test the result before printing it.
// Service request code 1 gives "SERV_TEXT", 2 gives null.
const char* serviceRequestCodeName(int64_t code) { return lookUp(kServiceRequestCodes, code, nullptr); }
const char* identificationTypeName(int64_t type) { return lookUp(kIdentificationTypes, type, nullptr); }
const char* addressGranularityName(int64_t granularity) {
  return lookUp(kAddressGranularities, granularity, nullptr);
}

// Separates "no data needed" from "no rule": 0xD5 returns 0, 0xFA returns 8, and a command without
// a row, such as 0xF0, returns -1. Test for -1 before using the result as a length, since
// converting it to an unsigned type would make it huge.
int32_t getMinResponseDataSize(int32_t commandCode) {
  for (const auto& entry : kMinResponseDataSizes) {
    if (entry.command == commandCode) return entry.size;
  }
  return -1;
}

}  // namespace xcp

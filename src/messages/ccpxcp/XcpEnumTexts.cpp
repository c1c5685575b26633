#include "messages/ccpxcp/XcpEnumTexts.h"

#include <span>

namespace xcp {

namespace {

struct NamedValue {
  int32_t value;
  const char* text;
};

// The text of the value, or the fallback when the table does not name it.
const char* lookUp(std::span<const NamedValue> table, int32_t value, const char* fallback) {
  for (const auto& entry : table) {
    if (entry.value == value) return entry.text;
  }
  return fallback;
}

template <class E>
std::ostream& writeNamed(std::ostream& os, std::span<const NamedValue> table, E value, const char* fallback) {
  return os << lookUp(table, static_cast<int32_t>(value), fallback);
}

constexpr const char* kInvalidType = "invalid type";
constexpr const char* kInvalidLevel1 = "invalid lvl 1 command code";

constexpr NamedValue kTransportTypes[] = {{0, "UNKNOWN"}, {1, "ETH"}, {2, "CAN"}, {3, "FR"}, {4, "CAN FD"}};
constexpr NamedValue kDirections[] = {{0, "UNKNOWN"}, {1, "Rx"}, {2, "Tx"}};
constexpr NamedValue kPacketTypes[] = {{0, "UNKNOWN"}, {1, "CTO_CMD"},  {2, "CTO_RES"}, {3, "CTO_ERR"},
                                       {4, "CTO_EV"},  {5, "CTO_SERV"}, {6, "DTO_DAQ"}, {7, "DTO_STIM"}};
constexpr NamedValue kIdentificationTypes[] = {{0, "ABSOLUTE_ODT_NUMBER"},
                                               {1, "RELATIVE_ODT_ABSOLUTE_DAQ_BYTE"},
                                               {2, "RELATIVE_ODT_ABSOLUTE_DAQ_WORD"},
                                               {3, "RELATIVE_ODT_ABSOLUTE_DAQ_ALIGNED"},
                                               {5, "CTO_PACKET_CODE"}};
constexpr NamedValue kTimestampSizes[] = {{0, "NO"}, {1, "BYTE"}, {2, "WORD"}, {4, "DWORD"}};
constexpr NamedValue kTimestampUnits[] = {{0, "1 NS"},   {1, "10 NS"}, {2, "100 NS"}, {3, "1 US"},  {4, "10 US"},
                                          {5, "100 US"}, {6, "1 MS"},  {7, "10 MS"},  {8, "100 MS"}, {9, "1 S"},
                                          {10, "1 PS"},  {11, "10 PS"}, {12, "100 PS"}};
constexpr NamedValue kAddressGranularities[] = {{1, "BYTE"}, {2, "WORD"}, {4, "DWORD"}};
constexpr NamedValue kOdtEntrySizeGranularities[] = {{1, "BYTE"}, {2, "WORD"}, {4, "DWORD"}, {8, "DLONG"}};
constexpr NamedValue kDaqConfigTypes[] = {{0, "STATIC"}, {1, "DYNAMIC"}};
constexpr NamedValue kAddressExtensions[] = {{0, "FREE"}, {1, "ODT"}, {3, "DAQ"}};
constexpr NamedValue kOptimisationTypes[] = {{0, "DEFAULT"},     {1, "ODT_TYPE_16"},        {2, "ODT_TYPE_32"},
                                             {3, "ODT_TYPE_64"}, {4, "ODT_TYPE_ALIGNMENT"}, {5, "MAX_ENTRY_SIZE"}};
constexpr NamedValue kOverloadIndications[] = {{0, "NO"}, {1, "PID"}, {2, "EVENT"}};
constexpr NamedValue kDaqDirections[] = {{1, "DAQ"}, {2, "STIM"}, {3, "BOTH"}};
constexpr NamedValue kEventConsistencies[] = {{0, "ODT"}, {1, "DAQ"}, {2, "EVENT"}};
constexpr NamedValue kServiceRequestCodes[] = {{0, "SERV_RESET"}, {1, "SERV_TEXT"}};
constexpr NamedValue kLevel1Commands[] = {
    {0x00, "GET_VERSION"}, {0x01, "SET_DAQ_PACKGED_MODE"}, {0x02, "GET_DAQ_PACKGED_MODE"}, {0xFD, "ASAM_POD"}};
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
constexpr NamedValue kErrorCodes[] = {{0x00, "ERR-S0_CMD_SYNCH"},
                                      {0x10, "ERR-S2_CMD_BUSY"},
                                      {0x11, "ERR-S2_DAQ_ACTIVE"},
                                      {0x12, "ERR-S2_PGM_ACTIVE"},
                                      {0x20, "ERR-S2_CMD_UNKNOWN"},
                                      {0x21, "ERR-S2_CMD_SYNTAX"},
                                      {0x22, "ERR-S2_OUT_OF_RANGE"},
                                      {0x23, "ERR-S2_WRITE_PROTECTED"},
                                      {0x24, "ERR-S2_ACCESS_DENIED"},
                                      {0x25, "ERR-S2_ACCESS_LOCKED"},
                                      {0x26, "ERR-S2_PAGE_NOT_VALID"},
                                      {0x27, "ERR-S2_MODE_NOT_VALID"},
                                      {0x28, "ERR-S2_SEGMENT_NOT_VALID"},
                                      {0x29, "ERR-S2_SEQUENCE"},
                                      {0x2A, "ERR-S2_DAQ_CONFIG"},
                                      {0x30, "ERR-S2_MEMORY_OVERFLOW"},
                                      {0x31, "ERR-S2_GENERIC"},
                                      {0x32, "ERR-S3_VERIFY"},
                                      {0x33, "ERR-S2_RESOURCE_TMP_NOT_ACCESSIBLE"},
                                      {0x34, "ERR-S2_SUBCMD_UNKNOWN"},
                                      {0x35, "ERR-S2_TIMECORR_STATE_CHANGE"},
                                      {-1, "ERR_NOT_SET"}};
constexpr NamedValue kEventCodes[] = {{0x00, "EV-S0_RESUME_MODE"},  {0x01, "EV-S0_CLEAR_DAQ"},
                                      {0x02, "EV-S0_STORE_DAQ"},    {0x03, "EV-S0_STORE_CAL"},
                                      {0x05, "EV-S1_CMD_PENDING"},  {0x06, "EV-S1_DAQ_OVERLOAD"},
                                      {0x07, "EV-S3_SESSION_TERMINATED"}, {0x08, "EV-S0_TIME_SYNC"},
                                      {0x09, "EV-S0-S3_STIM_TIMEOUT"}, {0x0A, "EV-S1_SLEEP"},
                                      {0x0B, "EV-S1_WAKE_UP"},      {0x0C, "EV-S0_ECU_STATE_CHANGE"},
                                      {0xFD, "EV-Sx_POD"},          {0xFE, "EV-S0_USER"},
                                      {0xFF, "EV-Sx_TRANSPORT"}};
constexpr NamedValue kCommandCodes[] = {{0xC0, "LEVEL1_INDICATOR"},
                                        {0xC5, "DTO_CTR_PROPERTIES"},
                                        {0xC6, "TIME_CORRELATION_PROPERTIES"},
                                        {0xC7, "WRITE_DAQ_MULTIPLE"},
                                        {0xC8, "PROGRAM_VERIFY"},
                                        {0xC9, "PROGRAM_MAX"},
                                        {0xCA, "PROGRAM_NEXT"},
                                        {0xCB, "PROGRAM_FORMAT"},
                                        {0xCC, "PROGRAMM_PREPARE"},
                                        {0xCD, "GET_SECTOR_INFO"},
                                        {0xCE, "GET_PGM_PROCESSOR_INFO"},
                                        {0xCF, "PROGRAM_RESET"},
                                        {0xD0, "PROGRAM"},
                                        {0xD1, "PROGRAM_CLEAR"},
                                        {0xD2, "PROGRAM_START"},
                                        {0xD3, "ALLOC_ODT_ENTRY"},
                                        {0xD4, "ALLOC_ODT"},
                                        {0xD5, "ALLOC_DAQ"},
                                        {0xD6, "FREE_DAQ"},
                                        {0xD7, "GET_DAQ_EVENT_INFO"},
                                        {0xD8, "GET_DAQ_LIST_INFO"},
                                        {0xD9, "GET_DAQ_RESOLUTION_INFO"},
                                        {0xDA, "GET_DAQ_PROCESSOR_INFO"},
                                        {0xDB, "READ_DAQ"},
                                        {0xDC, "GET_DAQ_CLOCK"},
                                        {0xDD, "START_STOP_SYNCH"},
                                        {0xDE, "START_STOP_DAQ_LIST"},
                                        {0xDF, "GET_DAQ_LIST_MODE"},
                                        {0xE0, "SET_DAQ_LIST_MODE"},
                                        {0xE1, "WRITE_DAQ"},
                                        {0xE2, "SET_DAQ_PTR"},
                                        {0xE3, "CLEAR_DAQ_LIST"},
                                        {0xE4, "COPY_CAL_PAGE"},
                                        {0xE5, "GET_SEGMENT_MODE"},
                                        {0xE6, "SET_SEGMENT_MODE"},
                                        {0xE7, "GET_PAGE_INFO"},
                                        {0xE8, "GET_SEGMENT_INFO"},
                                        {0xE9, "GET_PAG_PROCESSOR"},
                                        {0xEA, "GET_CAL_PAGE"},
                                        {0xEB, "SET_CAL_PAGE"},
                                        {0xEC, "MODIFY_BITS"},
                                        {0xED, "SHORT_DOWNLOAD"},
                                        {0xEE, "DOWNLOAD_MAX"},
                                        {0xEF, "DOWNLOAD_NEXT"},
                                        {0xF0, "DOWNLOAD"},
                                        {0xF1, "USER_CMD"},
                                        {0xF2, "TRANSPORT_LAYER_CMD"},
                                        {0xF3, "BUILD_CHECKSUM"},
                                        {0xF4, "SHORT_UPLOAD"},
                                        {0xF5, "UPLOAD"},
                                        {0xF6, "SET_MTA"},
                                        {0xF7, "UNLOCK"},
                                        {0xF8, "GET_SEED"},
                                        {0xF9, "SET_REQUEST"},
                                        {0xFA, "GET_ID"},
                                        {0xFB, "GET_COMM_MODE_INFO"},
                                        {0xFC, "SYNCH"},
                                        {0xFD, "GET_STATUS"},
                                        {0xFE, "DISCONNECT"},
                                        {0xFF, "CONNECT"}};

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
std::ostream& operator<<(std::ostream& os, packetType_t value) {
  return writeNamed(os, kPacketTypes, value, "invalid packet type");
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

std::ostream& operator<<(std::ostream& os, m2sPid_t value) {
  const auto v = static_cast<int32_t>(value);
  if (v == -1) return os << "INVALID";
  if (v >= 0x00 && v <= 0xBF) return os << "STIM_xxx";
  if (v >= 0xC0 && v <= 0xFF) return os << "CMD_xxx";
  return os << "invalid M2S PID";
}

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
std::ostream& operator<<(std::ostream& os, errorCode_t value) {
  return writeNamed(os, kErrorCodes, value, "invalid error code");
}
std::ostream& operator<<(std::ostream& os, eventCode_t value) {
  return writeNamed(os, kEventCodes, value, "invalid event code");
}
std::ostream& operator<<(std::ostream& os, cmdCode_t value) {
  return writeNamed(os, kCommandCodes, value, "invalid command code");
}

int32_t getMinResponseDataSize(int32_t commandCode) {
  for (const auto& entry : kMinResponseDataSizes) {
    if (entry.command == commandCode) return entry.size;
  }
  return -1;
}

}  // namespace xcp

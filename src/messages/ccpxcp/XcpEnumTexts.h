#pragma once

// The XCP enumerations (codes of ASAM MCD-1 XCP) and their text forms, shared by the XCP
// trace message, the XCP device analysis and the CCP/XCP configuration model.
//
// Every enumeration is a scoped 32-bit type, so that a value outside the named ones (read
// from a record or a file) can be held and printed: each stream insertion writes one fixed
// text, its "invalid ..." text for an unnamed value, and nothing else (no padding, no line
// end).

#include <cstdint>
#include <ostream>

namespace xcp {

// Transport layer that carried the packet.
enum class transportType_t : int32_t { UNKNOWN = 0, ETHERNET = 1, CAN = 2, FLEXRAY = 3, CAN_FD = 4 };

// Rx: slave to master; Tx: master to slave.
enum class direction_t : int32_t { UNKNOWN = 0, RX = 1, TX = 2 };

enum class packetType_t : int32_t {
  UNKNOWN = 0,
  CTO_CMD = 1,
  CTO_RES = 2,
  CTO_ERR = 3,
  CTO_EV = 4,
  CTO_SERV = 5,
  DTO_DAQ = 6,
  DTO_STIM = 7,
};

// How a DTO names its ODT and DAQ list; CTO_PACKET_CODE marks a command-type packet.
enum class identificationType_t : int32_t {
  ABSOLUTE_ODT_NUMBER = 0,
  RELATIVE_ODT_ABSOLUTE_DAQ_BYTE = 1,
  RELATIVE_ODT_ABSOLUTE_DAQ_WORD = 2,
  RELATIVE_ODT_ABSOLUTE_DAQ_ALIGNED = 3,
  CTO_PACKET_CODE = 5,
};

// Size of a DTO time stamp in bytes.
enum class timestampSize_t : int32_t { NO = 0, BYTE = 1, WORD = 2, DWORD = 4 };

enum class timestampUnit_t : int32_t {
  UNIT_1NS = 0,
  UNIT_10NS = 1,
  UNIT_100NS = 2,
  UNIT_1US = 3,
  UNIT_10US = 4,
  UNIT_100US = 5,
  UNIT_1MS = 6,
  UNIT_10MS = 7,
  UNIT_100MS = 8,
  UNIT_1S = 9,
  UNIT_1PS = 10,
  UNIT_10PS = 11,
  UNIT_100PS = 12,
};

// Bytes per address unit.
enum class addressGranularity_t : int32_t { BYTE = 1, WORD = 2, DWORD = 4 };

enum class odtEntrySizeGranularity_t : int32_t { BYTE = 1, WORD = 2, DWORD = 4, DLONG = 8 };

enum class daqConfigType_t : int32_t { STATIC = 0, DYNAMIC = 1 };

// Where the address extension of ODT entries must be the same.
enum class addressExtension_t : int32_t { FREE = 0, ODT = 1, DAQ = 3 };

enum class optimisationType_t : int32_t {
  DEFAULT = 0,
  ODT_TYPE_16 = 1,
  ODT_TYPE_32 = 2,
  ODT_TYPE_64 = 3,
  ODT_TYPE_ALIGNMENT = 4,
  MAX_ENTRY_SIZE = 5,
};

enum class overloadIndication_t : int32_t { NO = 0, PID = 1, EVENT = 2 };

// Direction of a DAQ list or an event channel.
enum class daqDirection_t : int32_t { DAQ = 1, STIM = 2, BOTH = 3 };

enum class eventConsistency_t : int32_t { ODT = 0, DAQ = 1, EVENT = 2 };

enum class serviceRequestCode_t : int32_t { SERV_RESET = 0, SERV_TEXT = 1 };

// Class of a master-to-slave PID: 0x00..0xBF stimulation, 0xC0..0xFF command; -1 for none.
enum class m2sPid_t : int32_t { INVALID = -1, STIM_FIRST = 0x00, STIM_LAST = 0xBF, CMD_FIRST = 0xC0, CMD_LAST = 0xFF };

// Class of a slave-to-master PID: 0x00..0xFB DAQ, then the four CTO codes; -1 for none.
enum class s2mPid_t : int32_t {
  INVALID = -1,
  DAQ_FIRST = 0x00,
  DAQ_LAST = 0xFB,
  SERV = 0xFC,
  EV = 0xFD,
  ERR = 0xFE,
  RES = 0xFF,
};

// Command code that follows the LEVEL1_INDICATOR PID 0xC0.
enum class level1CmdCode_t : int32_t {
  GET_VERSION = 0x00,
  SET_DAQ_PACKED_MODE = 0x01,
  GET_DAQ_PACKED_MODE = 0x02,
  ASAM_POD = 0xFD,
};

// Sub-commands of TRANSPORT_LAYER_CMD, one set per transport.
enum class canTlCmd_t : int32_t {
  GET_SLAVE_ID = 0xFF,
  GET_DAQ_ID = 0xFE,
  SET_DAQ_ID = 0xFD,
  GET_DAQ_CLOCK_MULTICAST = 0xFA,
};
enum class ethTlCmd_t : int32_t {
  GET_SLAVE_ID = 0xFF,
  GET_SLAVE_ID_EXTENDED = 0xFD,
  GET_SLAVE_IP_ADDRESS = 0xFC,
  GET_DAQ_CLOCK_MULTICAST = 0xFA,
};
enum class flxTlCmd_t : int32_t {
  FLX_ASSIGN = 0xFF,
  FLX_ACTIVATE = 0xFE,
  FLX_DEACTIVATE = 0xFD,
  GET_DAQ_FLX_BUF = 0xFC,
  SET_DAQ_FLX_BUF = 0xFB,
  GET_DAQ_CLOCK_MULTICAST = 0xFA,
};

// First data byte of a CTO_ERR packet; -1 when the packet carries none.
enum class errorCode_t : int32_t {
  NOT_SET = -1,
  CMD_SYNCH = 0x00,
  CMD_BUSY = 0x10,
  DAQ_ACTIVE = 0x11,
  PGM_ACTIVE = 0x12,
  CMD_UNKNOWN = 0x20,
  CMD_SYNTAX = 0x21,
  OUT_OF_RANGE = 0x22,
  WRITE_PROTECTED = 0x23,
  ACCESS_DENIED = 0x24,
  ACCESS_LOCKED = 0x25,
  PAGE_NOT_VALID = 0x26,
  MODE_NOT_VALID = 0x27,
  SEGMENT_NOT_VALID = 0x28,
  SEQUENCE = 0x29,
  DAQ_CONFIG = 0x2A,
  MEMORY_OVERFLOW = 0x30,
  GENERIC = 0x31,
  VERIFY = 0x32,
  RESOURCE_TEMPORARY_NOT_ACCESSIBLE = 0x33,
  SUBCMD_UNKNOWN = 0x34,
  TIMECORR_STATE_CHANGE = 0x35,
};

// First data byte of a CTO_EV packet.
enum class eventCode_t : int32_t {
  RESUME_MODE = 0x00,
  CLEAR_DAQ = 0x01,
  STORE_DAQ = 0x02,
  STORE_CAL = 0x03,
  CMD_PENDING = 0x05,
  DAQ_OVERLOAD = 0x06,
  SESSION_TERMINATED = 0x07,
  TIME_SYNC = 0x08,
  STIM_TIMEOUT = 0x09,
  SLEEP = 0x0A,
  WAKE_UP = 0x0B,
  ECU_STATE_CHANGE = 0x0C,
  POD = 0xFD,
  USER = 0xFE,
  TRANSPORT = 0xFF,
};

// PID of a CTO_CMD packet.
enum class cmdCode_t : int32_t {
  LEVEL1_INDICATOR = 0xC0,
  DTO_CTR_PROPERTIES = 0xC5,
  TIME_CORRELATION_PROPERTIES = 0xC6,
  WRITE_DAQ_MULTIPLE = 0xC7,
  PROGRAM_VERIFY = 0xC8,
  PROGRAM_MAX = 0xC9,
  PROGRAM_NEXT = 0xCA,
  PROGRAM_FORMAT = 0xCB,
  PROGRAM_PREPARE = 0xCC,
  GET_SECTOR_INFO = 0xCD,
  GET_PGM_PROCESSOR_INFO = 0xCE,
  PROGRAM_RESET = 0xCF,
  PROGRAM = 0xD0,
  PROGRAM_CLEAR = 0xD1,
  PROGRAM_START = 0xD2,
  ALLOC_ODT_ENTRY = 0xD3,
  ALLOC_ODT = 0xD4,
  ALLOC_DAQ = 0xD5,
  FREE_DAQ = 0xD6,
  GET_DAQ_EVENT_INFO = 0xD7,
  GET_DAQ_LIST_INFO = 0xD8,
  GET_DAQ_RESOLUTION_INFO = 0xD9,
  GET_DAQ_PROCESSOR_INFO = 0xDA,
  READ_DAQ = 0xDB,
  GET_DAQ_CLOCK = 0xDC,
  START_STOP_SYNCH = 0xDD,
  START_STOP_DAQ_LIST = 0xDE,
  GET_DAQ_LIST_MODE = 0xDF,
  SET_DAQ_LIST_MODE = 0xE0,
  WRITE_DAQ = 0xE1,
  SET_DAQ_PTR = 0xE2,
  CLEAR_DAQ_LIST = 0xE3,
  COPY_CAL_PAGE = 0xE4,
  GET_SEGMENT_MODE = 0xE5,
  SET_SEGMENT_MODE = 0xE6,
  GET_PAGE_INFO = 0xE7,
  GET_SEGMENT_INFO = 0xE8,
  GET_PAG_PROCESSOR_INFO = 0xE9,
  GET_CAL_PAGE = 0xEA,
  SET_CAL_PAGE = 0xEB,
  MODIFY_BITS = 0xEC,
  SHORT_DOWNLOAD = 0xED,
  DOWNLOAD_MAX = 0xEE,
  DOWNLOAD_NEXT = 0xEF,
  DOWNLOAD = 0xF0,
  USER_CMD = 0xF1,
  TRANSPORT_LAYER_CMD = 0xF2,
  BUILD_CHECKSUM = 0xF3,
  SHORT_UPLOAD = 0xF4,
  UPLOAD = 0xF5,
  SET_MTA = 0xF6,
  UNLOCK = 0xF7,
  GET_SEED = 0xF8,
  SET_REQUEST = 0xF9,
  GET_ID = 0xFA,
  GET_COMM_MODE_INFO = 0xFB,
  SYNCH = 0xFC,
  GET_STATUS = 0xFD,
  DISCONNECT = 0xFE,
  CONNECT = 0xFF,
};

std::ostream& operator<<(std::ostream& os, transportType_t value);
std::ostream& operator<<(std::ostream& os, direction_t value);
std::ostream& operator<<(std::ostream& os, packetType_t value);
std::ostream& operator<<(std::ostream& os, identificationType_t value);
std::ostream& operator<<(std::ostream& os, timestampSize_t value);
std::ostream& operator<<(std::ostream& os, timestampUnit_t value);
std::ostream& operator<<(std::ostream& os, addressGranularity_t value);
std::ostream& operator<<(std::ostream& os, odtEntrySizeGranularity_t value);
std::ostream& operator<<(std::ostream& os, daqConfigType_t value);
std::ostream& operator<<(std::ostream& os, addressExtension_t value);
std::ostream& operator<<(std::ostream& os, optimisationType_t value);
std::ostream& operator<<(std::ostream& os, overloadIndication_t value);
std::ostream& operator<<(std::ostream& os, daqDirection_t value);
std::ostream& operator<<(std::ostream& os, eventConsistency_t value);
std::ostream& operator<<(std::ostream& os, serviceRequestCode_t value);
std::ostream& operator<<(std::ostream& os, m2sPid_t value);
std::ostream& operator<<(std::ostream& os, s2mPid_t value);
std::ostream& operator<<(std::ostream& os, level1CmdCode_t value);
std::ostream& operator<<(std::ostream& os, canTlCmd_t value);
std::ostream& operator<<(std::ostream& os, ethTlCmd_t value);
std::ostream& operator<<(std::ostream& os, flxTlCmd_t value);
std::ostream& operator<<(std::ostream& os, errorCode_t value);
std::ostream& operator<<(std::ostream& os, eventCode_t value);
std::ostream& operator<<(std::ostream& os, cmdCode_t value);

// ---- names shared with the text rendering of trace messages
// Each answers nullptr for a code its table does not name, so that every caller keeps its own
// fallback. The text lines of trace messages name only the codes of the earlier protocol
// revisions (withLaterCodes false): codes added later show there as invalid, as in stored texts.
const char* commandCodeName(int64_t code, bool withLaterCodes);
const char* eventCodeName(int64_t code, bool withLaterCodes);
// An error code's short name ("CMD_SYNCH"), its description and its severity ("S0").
struct ErrorCodeTexts {
  const char* name;
  const char* description;
  const char* severity;
};
const ErrorCodeTexts* errorCodeTexts(int64_t code, bool withLaterCodes);
// The short name of a packet kind: "CMD", "RES", "ERR", "EVT", "SRV", "DAQ", "STM".
const char* packetTypeShortName(int64_t type);
const char* serviceRequestCodeName(int64_t code);
const char* identificationTypeName(int64_t type);
const char* addressGranularityName(int64_t granularity);

// Data bytes after the PID that the positive response to the command carries at least; -1
// for a command whose response has no fixed minimum here. Callers compare a response's data
// count with it before they read the response's fields.
int32_t getMinResponseDataSize(int32_t commandCode);

}  // namespace xcp

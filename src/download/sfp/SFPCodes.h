#pragma once

#include <cstdint>
#include <ostream>

// The code tables of SFP, the loggers' UDP file-transfer protocol. Fields that carry these
// codes hold any received value; the tables only name the known ones.

// Message kind, byte 0 of every datagram.
enum class SFPOpCode : int32_t {
  FA = 0x10,  // file announcement, logger to client
  RC = 0x20,  // request chunks, client to logger
  CC = 0x21,  // completion chunks (file data), logger to client
  SM = 0x50,  // status message, both directions
  CM = 0x51,  // control message, client to logger
  INVALID = 0xFF,
};

// Sub-operation of a control message.
enum class SFPSubOpCode : int32_t {
  SET_TIMEOUT = 1,
  SET_PACKET_DELAY = 2,
  ABORT = 16,
  GET_FILE_TO_COPY = 32,
  VERSION = 64,
  INVALID = 255,
};

// The status a status message carries.
enum class SFPStatusCode : int32_t {
  UNDEFINED = 0,
  ACK = 1,
  NACK = 2,
  LOCAL_ERROR = 3,
  WRONG_FILE_ID = 32,
  WRONG_CHUNK_NUMBER = 33,
};

// The status of one request or download as the client keeps it.
enum class SFPRequestStatus : int32_t {
  UNDEFINED = 0,
  ACK = 1,
  NACK = 2,
  ERROR = 3,
  INVALID_FILE = 4,
  SOCKET_ERROR = 5,
  NO_SM_RESPONSE = 6,
  NO_CHUNK_DATA_RECEIVED = 7,
  SOCKET_SELECT_HANGUP = 8,
};

// ACK and NACK as they are, an unknown file or chunk as INVALID_FILE, everything else (an
// undefined status, a local error, values outside the table) as ERROR.
SFPRequestStatus toRequestStatus(SFPStatusCode status);

// The printed names of the tables; values outside them print as "Unknown OP Code",
// "Unknown Sub Op Code" and "Unknown Status Code", request statuses outside 1..7 as "UNDEFINED".
std::ostream& printOpCode(std::ostream& os, int32_t opCode);
std::ostream& printSubOpCode(std::ostream& os, int32_t subOpCode);
std::ostream& printStatusCode(std::ostream& os, SFPStatusCode status);
std::ostream& printRequestStatus(std::ostream& os, SFPRequestStatus status);
const char* subOpCodeName(int32_t subOpCode);
const char* statusCodeName(SFPStatusCode status);

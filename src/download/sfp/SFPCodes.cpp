/*
 * Translates SFP codes in two directions: from a logger's status to the status the client keeps,
 * and from codes to the text shown in logs. Op codes and sub op codes come in as plain integers
 * and are cast to their enums, so a value outside the tables must still get an answer in each
 * switch. Nothing here keeps state.
 */
#include "download/sfp/SFPCodes.h"

// A cast would not do, because the two tables agree only in part: ACK and NACK are 1 and 2 in
// both, but WRONG_FILE_ID is 32 and has to become INVALID_FILE, which is 4.
SFPRequestStatus toRequestStatus(SFPStatusCode status) {
  switch (status) {
    case SFPStatusCode::ACK:
      return SFPRequestStatus::ACK;
    case SFPStatusCode::NACK:
      return SFPRequestStatus::NACK;
    case SFPStatusCode::WRONG_FILE_ID:
    case SFPStatusCode::WRONG_CHUNK_NUMBER:
      return SFPRequestStatus::INVALID_FILE;
    default:
      return SFPRequestStatus::ERROR;
  }
}

// The cast is well defined for any received number, since the enum has int32_t as its fixed
// underlying type.
std::ostream& printOpCode(std::ostream& os, int32_t opCode) {
  switch (static_cast<SFPOpCode>(opCode)) {
    case SFPOpCode::FA:
      return os << "FileAnouncement - FA";
    case SFPOpCode::RC:
      return os << "RequestChunks - RC";
    case SFPOpCode::CC:
      return os << "CompletionChunks - CC";
    case SFPOpCode::SM:
      return os << "StatusMessage - SM";
    case SFPOpCode::CM:
      return os << "ControlMessage - CM";
    case SFPOpCode::INVALID:
      return os << "INVALID OP Code";
  }
  // Reached only by a value that matches no case, such as 0x30.
  return os << "Unknown OP Code";
}

// Returns string literals, so the pointer stays valid for the life of the process and must not be
// freed.
const char* subOpCodeName(int32_t subOpCode) {
  switch (static_cast<SFPSubOpCode>(subOpCode)) {
    case SFPSubOpCode::SET_TIMEOUT:
      return "SET TIMEOUT";
    case SFPSubOpCode::SET_PACKET_DELAY:
      return "SET_PACKET_DELAY";
    case SFPSubOpCode::ABORT:
      return "ABORT";
    case SFPSubOpCode::GET_FILE_TO_COPY:
      return "GET_FILE_TO_COPY";
    case SFPSubOpCode::VERSION:
      return "VERSION";
    case SFPSubOpCode::INVALID:
      return "INVALID";
  }
  return "Unknown Sub Op Code";
}

std::ostream& printSubOpCode(std::ostream& os, int32_t subOpCode) { return os << subOpCodeName(subOpCode); }

const char* statusCodeName(SFPStatusCode status) {
  switch (status) {
    case SFPStatusCode::UNDEFINED:
      return "UNDEFINED";
    case SFPStatusCode::ACK:
      return "ACK";
    case SFPStatusCode::NACK:
      return "NACK";
    case SFPStatusCode::LOCAL_ERROR:
      return "LOCAL_ERROR";
    case SFPStatusCode::WRONG_FILE_ID:
      return "WRONG_FILE_ID";
    case SFPStatusCode::WRONG_CHUNK_NUMBER:
      return "WRONG_CHUNK_NUMBER";
  }
  return "Unknown Status Code";
}

std::ostream& printStatusCode(std::ostream& os, SFPStatusCode status) { return os << statusCodeName(status); }

std::ostream& printRequestStatus(std::ostream& os, SFPRequestStatus status) {
  switch (status) {
    case SFPRequestStatus::ACK:
      return os << "ACK";
    case SFPRequestStatus::NACK:
      return os << "NACK";
    case SFPRequestStatus::ERROR:
      return os << "ERROR";
    case SFPRequestStatus::INVALID_FILE:
      return os << "INVALID_FILE";
    case SFPRequestStatus::SOCKET_ERROR:
      return os << "SOCKET_ERROR";
    case SFPRequestStatus::NO_SM_RESPONSE:
      return os << "NO_SM_RESPONSE";
    case SFPRequestStatus::NO_CHUNK_DATA_RECEIVED:
      return os << "NO_CHUNK_DATA_RECEIVED";
    default:
      return os << "UNDEFINED";
  }
}

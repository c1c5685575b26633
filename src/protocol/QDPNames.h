#pragma once

#include <cstdint>
#include <ostream>

#include "protocol/QDPMessageBase.h"

// Names of the logger protocol's small vocabularies: protocol identifiers, response statuses,
// error codes of error responses and calibration modes. A received byte converts to these types
// unchanged, whatever its value; the printers write a value without a name in the number form
// "<unknown: 0x..>" (calibration modes: "unknown"). None of them changes the stream's flags or
// fill.

// Status byte of a response.
enum QDPStatus : uint8_t {
  QDPSTATUS_OK = 0,
  QDPSTATUS_PROGRESS = 1,
  QDPSTATUS_ERROR = 2,
  QDPSTATUS_NOTAVAILABLE = 3,
};

// First payload byte of an error response.
enum QDPErrorCode : uint8_t {
  ERR_NO = 0,
  ERR_ID_NOT_AVAILABLE = 1,
  ERR_INVALID_LENGTH = 2,
  ERR_PARAMETER_INVALID = 3,
  ERR_PARAMETER_NOT_AVAILABLE = 4,
  ERR_DEVICE_MALFUNCTION = 5,
  ERR_FUNCTION_SPECIFIC = 6,
  ERR_BUSY = 7,
  ERR_PROCESSING = 8,
  ERR_ABORTED = 9,
  ERR_INVALID = 10,
  ERR_RETRY = 11,
  ERR_FILE_NOT_FOUND = 12,
};

// The byte of the calibration-mode requests and responses.
enum QDPCalibrationMode : uint8_t {
  QDP_CALIBRATION_DISABLE = 0,
  QDP_CALIBRATION_ENABLE = 1,
  QDP_CALIBRATION_SAVE = 2,
};

// The identifier's name; the slots 0x91-0x97 and 0x9F-0xA4 have an empty name and write
// nothing; 0xFF writes "QDPID_STATUS".
std::ostream& operator<<(std::ostream& os, QDPMessageBase::qdpMsgID_t id);
std::ostream& operator<<(std::ostream& os, QDPStatus status);
std::ostream& operator<<(std::ostream& os, QDPErrorCode code);
std::ostream& operator<<(std::ostream& os, QDPCalibrationMode mode);

// The name of an identifier, an empty text for the slots with an empty name, or null when the
// identifier has none ("QDPID_STATUS" for 0xFF).
const char* qdpIdName(uint32_t id);
// "disable", "enable", "save" or "unknown".
const char* qdpCalibrationModeName(uint8_t mode);

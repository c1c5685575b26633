#pragma once

#include <cstdint>
#include <iosfwd>

// Subtypes of the system record (its first payload byte).
enum systemMessageType_t : uint8_t {
  SYSMSG_INFO = 0,
  SYSMSG_VERSION = 1,
  SYSMSG_USAGE = 2,
  SYSMSG_DEBUG = 3,
  SYSMSG_ACTION = 4,
  SYSMSG_COUNTER = 5,
  SYSMSG_SUCCESS = 6,
  SYSMSG_EVENT = 7,
  SYSMSG_TERMINAL = 8,
  SYSMSG_ETHERNET = 9,
  SYSMSG_ERROR_LOG = 10,
  SYSMSG_ERROR_SEND = 11,
  SYSMSG_ECU = 12,
  SYSMSG_FILE = 13,
  SYSMSG_SEPARATOR = 14,
  SYSMSG_NG_EVENT = 15,
  SYSMSG_LOGGER_STATUS = 16,
  SYSMSG_NETWORK = 17,
  SYSMSG_TRIGGER = 18,
  SYSMSG_REGISTER_RX = 19,
  SYSMSG_LOG_TX = 20,
  SYSMSG_LOG_RX = 21,
  SYSMSG_KEYBOARD = 22,
  SYSMSG_REGISTER_QLX = 23,
  SYSMSG_RCTEXT = 24,
  SYSMSG_RCMON = 25,
  SYSMSG_REGISTER_QDPBUS = 26,
  SYSMSG_UNREGISTER_QDPBUS = 27,
  SYSMSG_SET_STATE_QDPBUS = 28,
  SYSMSG_USAGE_EXT = 29,
  SYSMSG_LOGGER_START = 30,
  SYSMSG_LOGGER_TIMER = 31,
  SYSMSG_QLX_NETWORK = 32,
  SYSMSG_RCTEXT2 = 33,
  SYSMSG_QRZ_OUT = 34,
  SYSMSG_CLOUD = 35,
  SYSMSG_RECOVERED_FILE = 36,
  SYSMSG_FPGA = 37,
  SYSMSG_NML = 40,
  SYSMSG_ROUTING_ERROR = 112,
  SYSMSG_WARNING = 128,
  SYSMSG_ERROR = 144,
};

// States a logger reports of itself (system LOGGER_STATUS records, identification records).
enum loggerState_t : uint8_t {
  LOGGERSTATE_OK = 0,
  LOGGERSTATE_ERROR = 1,
  LOGGERSTATE_NOSYNC = 2,
  LOGGERSTATE_WARNING = 3,
  LOGGERSTATE_FWUPDATE = 4,
  LOGGERSTATE_MEMORY = 5,
  LOGGERSTATE_RING = 6,
};

// Name of a subtype ("NG_EVENT"), or null when it has none.
const char* systemMessageTypeName(uint8_t type);
// Writes the subtype's name, or the unknown-value form ("<unknown: 0x63>").
std::ostream& printSystemMessageType(std::ostream& os, uint8_t type);

// Writes the logger state's name ("NoSync"), or the unknown-value form.
std::ostream& printLoggerState(std::ostream& os, uint8_t state);

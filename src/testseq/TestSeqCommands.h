#pragma once

#include <cstdint>

namespace testseq {

// Command numbers of the test-sequence runtime server. Every reply starts with the command
// number plus REPLY_CODE_OFFSET; every number on the wire is an unsigned 32-bit big-endian value.
enum Command : uint32_t {
  OTXID_SET_LOG_LEVEL = 60,
  OTXID_START_SCRIPT_BY_PROJECT = 63,
  OTXID_GET_EXEC_STATE = 64,
  OTXID_GET_RUNTIME_ERRORS = 66,
  OTXID_ABORT_SCRIPT = 67,
  OTXID_GET_VARIABLE_COUNT = 90,
  OTXID_GETVARIABLE_BY_INDEX = 91,
  OTXID_GET_VARIABLE_BY_NAME = 92,
  OTXID_SET_VARIABLE_BY_NAME = 94,
  OTXID_GET_VERSIONS = 235,
  OTXID_QUIT_SERVER = 236,
};

constexpr uint32_t REPLY_CODE_OFFSET = 256;

// Tags of the typed value that OTXID_SET_VARIABLE_BY_NAME carries.
constexpr uint32_t VALUE_TAG_INTEGER = 2;
constexpr uint32_t VALUE_TAG_STRING = 4;

// The command's name as it appears in error texts ("OTXID_GET_EXEC_STATE"); "UNKNOWN_COMMAND"
// for a number outside the table.
const char* commandName(uint32_t command);

}  // namespace testseq

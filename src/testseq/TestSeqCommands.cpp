/*
 * Looks up the name of a command number; the results are string literals, so they stay valid and
 * the caller does not free them.
 */
#include "testseq/TestSeqCommands.h"

namespace testseq {

const char* commandName(uint32_t command) {
  switch (command) {
    case OTXID_SET_LOG_LEVEL: return "OTXID_SET_LOG_LEVEL";
    case OTXID_START_SCRIPT_BY_PROJECT: return "OTXID_START_SCRIPT_BY_PROJECT";
    case OTXID_GET_EXEC_STATE: return "OTXID_GET_EXEC_STATE";
    case OTXID_GET_RUNTIME_ERRORS: return "OTXID_GET_RUNTIME_ERRORS";
    case OTXID_ABORT_SCRIPT: return "OTXID_ABORT_SCRIPT";
    case OTXID_GET_VARIABLE_COUNT: return "OTXID_GET_VARIABLE_COUNT";
    case OTXID_GETVARIABLE_BY_INDEX: return "OTXID_GETVARIABLE_BY_INDEX";
    case OTXID_GET_VARIABLE_BY_NAME: return "OTXID_GET_VARIABLE_BY_NAME";
    case OTXID_SET_VARIABLE_BY_NAME: return "OTXID_SET_VARIABLE_BY_NAME";
    case OTXID_GET_VERSIONS: return "OTXID_GET_VERSIONS";
    case OTXID_QUIT_SERVER: return "OTXID_QUIT_SERVER";
  }
  // Reply codes end up here too: 64 + 256 = 320 is no command number, so the offset has to come
  // off first.
  return "UNKNOWN_COMMAND";
}

}  // namespace testseq

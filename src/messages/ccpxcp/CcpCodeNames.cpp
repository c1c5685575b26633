/*
 * Turns numeric CCP codes into names by searching one of two constant tables. The public functions
 * only choose the table, and a shared linear search compares the codes.
 */
#include "messages/ccpxcp/CcpCodeNames.h"

#include <span>

namespace {

// The code is as wide as the lookup argument, so nothing is narrowed before the comparison: 0x101
// does not match 0x01.
struct CodeName {
  int64_t code;
  const char* name;
};

// Entries are found by comparison and not by position, so gaps such as 0x0A or 0x1A need no
// placeholder.
constexpr CodeName kCommandNames[] = {
    {0x01, "CONNECT"},
    {0x02, "SET_MTA"},
    {0x03, "DNLOAD"},
    {0x04, "UPLOAD"},
    {0x05, "TEST"},
    {0x06, "START_STOP"},
    {0x07, "DISCONNECT"},
    {0x08, "START_STOP_ALL"},
    {0x09, "GET_ACTIVE_CAL_PAGE"},
    {0x0C, "SET_S_STATUS"},
    {0x0D, "GET_S_STATUS"},
    {0x0E, "BUILD_CHKSUM"},
    {0x0F, "SHORT_UP"},
    {0x10, "CLEAR_MEMORY"},
    {0x11, "SELECT_CAL_PAGE"},
    {0x12, "GET_SEED"},
    {0x13, "UNLOCK"},
    {0x14, "GET_DAQ_SIZE"},
    {0x15, "SET_DAQ_PTR"},
    {0x16, "WRITE_DAQ"},
    {0x17, "EXCHANGE_ID"},
    {0x18, "PROGRAM"},
    {0x19, "MOVE"},
    {0x1B, "GET_CCP_VERSION"},
    {0x20, "DIAG_SERVICE"},
    {0x21, "ACTION_SERVICE"},
    {0x22, "PROGRAM_6"},
    {0x23, "DNLOAD_6"},
};

// The DAQ processor overload (0x01) and internal time-out (0x12) codes are not named: recorded
// texts have always shown them as invalid.
constexpr CodeName kReturnCodeNames[] = {
    {0x00, "CMD_OK"},
    {0x10, "ERR-C1_CMD_BUSY"},
    {0x11, "ERR-C1_DAQ_BUSY"},
    {0x18, "ERR-C1_KEY_REQUEST"},
    {0x19, "ERR-C1_STATUS_REQUEST"},
    {0x20, "ERR-C2_COLD_START_REQUEST"},
    {0x21, "ERR-C2_CAL_INIT_REQUEST"},
    {0x22, "ERR-C2_DAQ_INIT_REQUEST"},
    {0x23, "ERR-C2_CODE_REQUEST"},
    {0x30, "ERR-C3_CMD_UNKNOWN"},
    {0x31, "ERR-C3_CMD_SYNTAX"},
    {0x32, "ERR-C3_OUT_OF_RANGE"},
    {0x33, "ERR-C3_ACCESS_DENIED"},
    {0x34, "ERR-C3_OVERLOAD"},
    {0x35, "ERR-C3_ACCESS_LOCKED"},
    {0x36, "ERR-C3_RSC_FCT_NOT_AVAILABLE"},
};

// The span lets tables of different length share this search, and the first match wins. The names
// are string literals, so a returned pointer stays valid for the whole run and must not be freed.
const char* lookUp(std::span<const CodeName> table, int64_t code) {
  for (const auto& entry : table) {
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

}  // namespace

const char* ccpCommandName(int64_t code) { return lookUp(kCommandNames, code); }
const char* ccpReturnCodeName(int64_t code) { return lookUp(kReturnCodeNames, code); }

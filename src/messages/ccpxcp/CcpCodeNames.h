#pragma once

// Names of the CCP command codes and command return codes: the one table of each, shared by
// the CCP message classes and the text rendering of trace messages. Each answers nullptr for a
// code its table does not name, so that every caller keeps its own fallback text.

#include <cstdint>

const char* ccpCommandName(int64_t code);
const char* ccpReturnCodeName(int64_t code);

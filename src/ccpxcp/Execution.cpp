#include "ccpxcp/Execution.h"

namespace ccp_xcp {

void Execution::init() {
  mode = UNKNOWN;
  interval = 0;
}

const char* executionModeName(Execution::mode_t mode) {
  switch (mode) {
    case Execution::SINGLE: return "single";
    case Execution::POLLING: return "polling";
    case Execution::CYCLIC: return "cyclic";
    default: return "unknown";
  }
}

std::ostream& operator<<(std::ostream& os, Execution::mode_t mode) { return os << executionModeName(mode); }

std::ostream& operator<<(std::ostream& os, const Execution& execution) {
  os << "[DEBUG] ccp_xcp::Execution"
     << "\nmode = " << execution.mode;
  if (execution.mode == Execution::POLLING) os << "\ninterval = " << execution.interval;
  return os;
}

}  // namespace ccp_xcp

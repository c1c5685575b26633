#include "ccpxcp/SequenceExecution.h"

namespace ccp_xcp {

void SequenceExecution::init() {
  mode = UNKNOWN;
  periodTime = 0;
}

const char* sequenceExecutionModeName(SequenceExecution::mode_t mode) {
  switch (mode) {
    case SequenceExecution::ONE_TIME: return "oneTime";
    case SequenceExecution::PERIODIC: return "periodic";
    default: return "unknown";
  }
}

std::ostream& operator<<(std::ostream& os, SequenceExecution::mode_t mode) {
  return os << sequenceExecutionModeName(mode);
}

std::ostream& operator<<(std::ostream& os, const SequenceExecution& execution) {
  return os << "[DEBUG] ccp_xcp::SequenceExecution"
            << "\nmode=" << execution.mode << "\nperiodTime=" << execution.periodTime;
}

}  // namespace ccp_xcp

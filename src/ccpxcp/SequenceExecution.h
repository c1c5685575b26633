#pragma once

#include <cstdint>
#include <ostream>

namespace ccp_xcp {

// How a command sequence runs: once, or periodically every periodTime.
struct SequenceExecution {
  enum mode_t : int32_t { ONE_TIME = 0, PERIODIC = 1, UNKNOWN = 2 };

  SequenceExecution() { init(); }
  void init();

  bool operator==(const SequenceExecution& other) const { return mode == other.mode && periodTime == other.periodTime; }

  mode_t mode;
  uint16_t periodTime;
};

// "oneTime", "periodic", "unknown" for any other value.
const char* sequenceExecutionModeName(SequenceExecution::mode_t mode);
std::ostream& operator<<(std::ostream& os, SequenceExecution::mode_t mode);
// "[DEBUG] ccp_xcp::SequenceExecution", "\nmode=" and "\nperiodTime="; no line end.
std::ostream& operator<<(std::ostream& os, const SequenceExecution& execution);

}  // namespace ccp_xcp

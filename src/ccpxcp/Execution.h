#pragma once

#include <cstdint>
#include <ostream>

namespace ccp_xcp {

// How a measure signal is acquired: once, polled every interval, or cyclically by DAQ.
struct Execution {
  enum mode_t : int32_t { SINGLE = 0, POLLING = 1, CYCLIC = 2, UNKNOWN = 3 };

  Execution() { init(); }
  void init();

  bool operator==(const Execution& other) const { return mode == other.mode && interval == other.interval; }
  bool operator!=(const Execution& other) const { return !(*this == other); }

  mode_t mode;
  uint16_t interval;  // polling interval
};

// "single", "polling", "cyclic", "unknown" for any other value.
const char* executionModeName(Execution::mode_t mode);
std::ostream& operator<<(std::ostream& os, Execution::mode_t mode);
// "[DEBUG] ccp_xcp::Execution", "\nmode = " and, in polling mode only, "\ninterval = "; no line
// end.
std::ostream& operator<<(std::ostream& os, const Execution& execution);

}  // namespace ccp_xcp

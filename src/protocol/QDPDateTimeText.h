#pragma once

#include <cstdint>
#include <ostream>

// Seconds since 1970 UTC as "YYYY-MM-DD hh:mm:ss" in UTC, as the request texts show times;
// "<no date>" for seconds the calendar conversion does not take.
std::ostream& writeQdpDateTime(std::ostream& os, uint64_t seconds);
// The same for a time stamp in microseconds since 1970 UTC (lists of errors and events).
inline std::ostream& writeQdpDateTimeMicros(std::ostream& os, uint64_t micros) {
  return writeQdpDateTime(os, micros / 1000000);
}

/*
 * Converts between nanosecond counts and calendar times at whole-second precision, dropping any
 * fraction of a second.
 */
#include "mdf/v4_10/BlockTime.h"

namespace mdf_v4_10 {
namespace blocktime {

std::tm toCalendar(uint64_t timeNs, bool dstInForce) {
  const std::time_t seconds = static_cast<std::time_t>(timeNs / 1000000000ull);
  std::tm calendar{};
  gmtime_r(&seconds, &calendar);
  // Set after gmtime_r, which clears this flag.
  calendar.tm_isdst = dstInForce ? 1 : 0;
  return calendar;
}

uint64_t fromCalendar(const std::tm& calendar) {
  // mktime normalises its argument in place, so it gets a copy.
  std::tm local = calendar;
  const std::time_t seconds = std::mktime(&local);
  if (seconds <= 0) {
    return 0;
  }
  return static_cast<uint64_t>(seconds) * 1000000000ull;
}

} // namespace blocktime
} // namespace mdf_v4_10

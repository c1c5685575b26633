/*
 * Writes seconds since 1970 as UTC calendar text.
 */
#include "protocol/ResponsePayloadCursor.h"

#include "common/TimeStampTexts.h"

std::ostream& writeUtcSeconds(std::ostream& os, int64_t seconds) {
  std::tm calendar{};
  // The cast back shows whether a narrower time_t has changed the value.
  if (static_cast<int64_t>(static_cast<time_t>(seconds)) != seconds ||
      safeUtcTime(static_cast<time_t>(seconds), calendar) == nullptr) {
    return os << "<no date>";
  }
  return writeDateTime(os, calendar);
}

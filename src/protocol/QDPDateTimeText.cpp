#include "protocol/QDPDateTimeText.h"

#include <cstdint>
#include <ctime>

#include "common/TimeStampTexts.h"

std::ostream& writeQdpDateTime(std::ostream& os, uint64_t seconds) {
  std::tm fields{};
  if (seconds <= static_cast<uint64_t>(INT64_MAX) && safeUtcTime(static_cast<time_t>(seconds), fields) != nullptr) {
    return writeDateTime(os, fields);
  }
  return os << "<no date>";
}

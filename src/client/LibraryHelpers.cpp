#include "client/LibraryHelpers.h"

#include <ctime>

#include "common/TimeZoneConversion.h"

uint64_t getLocalDayStart(uint64_t timeStamp, const std::string& timeZone) {
  std::tm local = utcToLocalTime(static_cast<int64_t>(timeStamp / 1000000U), timeZone);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // Midnight's own offset, not the one of the time stamp: the two differ on a changeover day.
  local.tm_isdst = -1;
  const int64_t start = localTimeToUtc(local, timeZone);
  return start < 0 ? 0 : static_cast<uint64_t>(start) * 1000000U;
}

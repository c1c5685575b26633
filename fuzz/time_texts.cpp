// Outside texts into the time code: the input is taken as a POSIX TZ text and as a file-name
// time text. The only exceptions allowed are the specified ones; results must hold their
// invariants (a local time converts back to the same second; a time text that is read back
// prints as itself).

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "common/TimeStampTexts.h"
#include "common/TimeZoneConversion.h"
#include "messages/core/QDException.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void fuzzZone(const std::string& tz, uint64_t timestamp) {
  static const int64_t kTimes[] = {0, 1700000000, 4102444800, -2208988800, 253402300799, INT64_MAX};
  for (int64_t t : kTimes) {
    std::tm local{};
    try {
      local = utcToLocalTime(t, tz);
    } catch (const QDException&) {
      return;
    }
    if (local.tm_mday < 1) continue;
    check(localTimeToUtc(local, tz) == t);
    local.tm_isdst = -1;
    const int64_t back = localTimeToUtc(local, tz);
    const std::tm again = utcToLocalTime(back, tz);
    check(again.tm_hour == local.tm_hour && again.tm_min == local.tm_min && again.tm_mday == local.tm_mday);
  }
  // The texts never throw, whatever the zone.
  timestampToFileNameString(timestamp, true, tz);
  timestampToDisplayString(timestamp, false, tz);
  timestampToDateString(timestamp, false, tz);
  timestampToTimeOfDayString(timestamp, tz);
  timestampToNumberedName(timestamp, tz, 7);
}

void fuzzTimeText(const std::string& text) {
  const uint64_t timestamp = isoStringToTimestamp(text);
  if (timestamp == 0) return;
  check(timestamp % 1000000 == 0);
  check(timestampToLocalizedString(timestamp, false) == text.substr(0, 15));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  uint64_t timestamp = 0;
  std::memcpy(&timestamp, data, size < sizeof timestamp ? size : sizeof timestamp);
  fuzzZone(text, timestamp);
  fuzzTimeText(text);
  return 0;
}

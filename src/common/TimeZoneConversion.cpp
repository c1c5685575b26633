#include "common/TimeZoneConversion.h"

#include <climits>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "common/CivilDate.h"
#include "common/Mutex.h"
#include "common/PosixTimeZone.h"

namespace {

// DST transitions of one zone in one calendar year (UTC).
struct YearRecord {
  bool hasDst = false;
  int64_t dstStart = 0;  // first UTC second of DST
  int64_t dstEnd = 0;    // first UTC second of standard time again
  int32_t dstOffset = 0;  // seconds east of UTC while DST is in force
  int32_t stdOffset = 0;  // seconds east of UTC otherwise
};

struct ZoneEntry {
  std::unique_ptr<const PosixTimeZone> zone;
  std::unordered_map<int64_t, YearRecord> years;
};

// The only process-wide mutable state of the time code. Entries are never removed, so
// references into them stay valid.
struct Caches {
  Mutex mutex;
  std::unordered_map<std::string, ZoneEntry> zones;
};

Caches& caches() {
  // Never destroyed: threads of a host's objects may still convert times while the process
  // exits and the static destructors run.
  static Caches* const instance = new Caches;
  return *instance;
}

// Years kept in the cache; others (from damaged time stamps, say) are computed each time, so
// that odd inputs cannot grow the cache without bound.
constexpr int64_t kFirstCachedYear = 1900;
constexpr int64_t kLastCachedYear = 2500;

// Caller holds the cache mutex.
ZoneEntry& zoneEntry(const std::string& tzText) {
  auto& zones = caches().zones;
  auto it = zones.find(tzText);
  if (it != zones.end()) return it->second;
  auto zone = std::make_unique<const PosixTimeZone>(PosixTimeZone::translate(tzText));
  ZoneEntry& entry = zones[tzText];
  entry.zone = std::move(zone);
  return entry;
}

YearRecord computeYearRecord(const PosixTimeZone& zone, int64_t year) {
  YearRecord r;
  r.stdOffset = zone.baseUtcOffset();
  r.hasDst = zone.hasDst();
  if (r.hasDst) {
    r.dstOffset = r.stdOffset + zone.dstAdjustment();
    r.dstStart = zone.dstLocalStartTime(year) - r.stdOffset;
    r.dstEnd = zone.dstLocalEndTime(year) - r.dstOffset;
  }
  return r;
}

// Caller holds the cache mutex.
YearRecord yearRecord(ZoneEntry& entry, int64_t year) {
  if (year < kFirstCachedYear || year > kLastCachedYear) return computeYearRecord(*entry.zone, year);
  auto it = entry.years.find(year);
  if (it == entry.years.end()) it = entry.years.emplace(year, computeYearRecord(*entry.zone, year)).first;
  return it->second;
}

// Whether DST is in force at a UTC second, by the transitions of that second's calendar year.
// A DST period that spans the turn of the year (southern hemisphere) has its start after its
// end within one year.
bool isDstAt(ZoneEntry& entry, int64_t utcSeconds, YearRecord& record) {
  record = yearRecord(entry, civil::yearOfSeconds(utcSeconds));
  if (!record.hasDst) return false;
  if (record.dstStart <= record.dstEnd) return utcSeconds >= record.dstStart && utcSeconds < record.dstEnd;
  return utcSeconds >= record.dstStart || utcSeconds < record.dstEnd;
}

// Years whose tm_year (year - 1900) fits an int with a year to spare on either side, so that
// the arithmetic below stays far from 64-bit overflow.
bool yearFitsTm(int64_t year) {
  return year - 1900 > static_cast<int64_t>(INT_MIN) + 1 && year - 1900 < static_cast<int64_t>(INT_MAX) - 1;
}

std::tm invalidTm(int isDst) {
  std::tm out{};
  out.tm_sec = out.tm_min = out.tm_hour = out.tm_mday = out.tm_mon = out.tm_year = -1;
  out.tm_wday = out.tm_yday = -1;
  out.tm_isdst = isDst;
  out.tm_zone = "";
  return out;
}

}  // namespace

std::tm utcToLocalTime(int64_t utcSeconds, const std::string& tzText) {
  int32_t offset = 0;
  bool dst = false;
  const char* name = nullptr;
  {
    MutexLocker lock(caches().mutex);
    ZoneEntry& entry = zoneEntry(tzText);
    if (!yearFitsTm(civil::yearOfSeconds(utcSeconds))) return invalidTm(0);
    YearRecord record;
    dst = isDstAt(entry, utcSeconds, record);
    offset = dst ? record.dstOffset : record.stdOffset;
    name = dst ? entry.zone->dstName().c_str() : entry.zone->stdName().c_str();
  }
  const time_t local = static_cast<time_t>(utcSeconds + offset);
  std::tm out{};
  if (gmtime_r(&local, &out) == nullptr) return invalidTm(dst ? 1 : 0);
  out.tm_isdst = dst ? 1 : 0;
  out.tm_gmtoff = offset;
  out.tm_zone = name;
  return out;
}

int64_t localTimeToUtc(const std::tm& localTime, const std::string& tzText) {
  const int64_t year = static_cast<int64_t>(localTime.tm_year) + 1900;
  const int month = localTime.tm_mon + 1;
  if (month < 1 || month > 12) throw std::out_of_range("local time: month out of range");
  if (localTime.tm_mday < 1 || localTime.tm_mday > civil::daysInMonth(year, month))
    throw std::out_of_range("local time: day out of range for its month");
  const int64_t wallClock = civil::daysFromDate(year, month, localTime.tm_mday) * civil::kSecondsPerDay +
                            static_cast<int64_t>(localTime.tm_hour) * 3600 +
                            static_cast<int64_t>(localTime.tm_min) * 60 + localTime.tm_sec;

  MutexLocker lock(caches().mutex);
  ZoneEntry& entry = zoneEntry(tzText);
  const int64_t stdOffset = entry.zone->baseUtcOffset();
  if (!entry.zone->hasDst()) return wallClock - stdOffset;
  const int64_t dstOffset = stdOffset + entry.zone->dstAdjustment();

  bool dst = localTime.tm_isdst == 1;
  if (localTime.tm_isdst == -1) {
    // The wall clock reads as DST only when its DST reading is a real DST second and its
    // standard reading is not a real standard second: in the repeated hour both readings are
    // real, in the skipped hour neither is, and both cases are taken as standard time.
    YearRecord record;
    const bool dstReadingValid = isDstAt(entry, wallClock - dstOffset, record);
    const bool stdReadingValid = !isDstAt(entry, wallClock - stdOffset, record);
    dst = dstReadingValid && !stdReadingValid;
  }
  return wallClock - (dst ? dstOffset : stdOffset);
}

ZoneOffsets zoneOffsetsAt(int64_t utcSeconds, const std::string& tzText) {
  ZoneOffsets offsets;
  if (tzText.empty()) return offsets;
  MutexLocker lock(caches().mutex);
  ZoneEntry& entry = zoneEntry(tzText);
  YearRecord record;
  const bool dst = isDstAt(entry, utcSeconds, record);
  offsets.standardSeconds = record.stdOffset;
  if (dst) offsets.dstSeconds = record.dstOffset - record.stdOffset;
  return offsets;
}

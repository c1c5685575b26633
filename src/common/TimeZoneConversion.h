#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Conversions between UTC seconds and the local time of a zone given as a POSIX TZ text, the
// form in which loggers report their zone (for example "CET-1CEST,M3.5.0,M10.5.0/3"; see
// PosixTimeZone for what is read). Each zone text and its yearly DST transitions are cached for
// the life of the process under one mutex, so that repeated conversions cost a pair of look-ups
// and are safe from any thread. Times are signed 64-bit seconds throughout: no year 2038 limit.
//
// A zone text that cannot be read raises QDException "TZ string not POSIX conform" (at every
// conversion with it; nothing is cached for it).

// Broken-down local time of a UTC second. tm_isdst is 1 while DST is in force, else 0; tm_gmtoff
// and tm_zone tell the offset and name applied. DST starts at the first second of its start
// and ends at the first second of its end (that second is standard time again). A local time
// that the C library cannot break down gives -1 in every field but tm_isdst.
std::tm utcToLocalTime(int64_t utcSeconds, const std::string& tzText);

// UTC second of a broken-down local time; reads seconds, minutes, hours (out-of-range values
// carry over), day, month and year; ignores tm_wday and tm_yday. tm_isdst 1 takes the time as
// DST (in a zone with DST), 0 as standard time, -1 lets the zone decide: only a time that lies
// unambiguously in DST counts as DST; the repeated and the skipped hour count as standard
// time. A month outside 0-11 or a day that the month lacks raises std::out_of_range.
int64_t localTimeToUtc(const std::tm& localTime, const std::string& tzText);

// The offsets of a zone from UTC at a UTC second, in seconds east of UTC: its standard offset,
// and the adjustment of daylight-saving time when that is in force then (0 otherwise), by the
// same rule as utcToLocalTime. An empty text is UTC.
struct ZoneOffsets {
  int32_t standardSeconds = 0;
  int32_t dstSeconds = 0;
  int32_t totalSeconds() const { return standardSeconds + dstSeconds; }
};
ZoneOffsets zoneOffsetsAt(int64_t utcSeconds, const std::string& tzText);

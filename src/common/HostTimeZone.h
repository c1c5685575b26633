#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reading of the host's time-zone rule: POSIX TZ texts ("CET-1CEST,M3.5.0,M10.5.0/3") and
// the zone files of the system's time-zone database (TZif, whose last line holds the POSIX
// rule of the zone for all times after its table).

// One daylight-saving transition of a POSIX rule.
struct PosixTransition {
  enum class Kind { MonthWeekDay, Julian, ZeroBasedDay };  // "Mm.w.d", "Jn", "n"
  Kind kind = Kind::MonthWeekDay;
  int month = 0;      // 1..12
  int week = 0;       // 1..5, 5 the last
  int weekday = 0;    // 0 Sunday .. 6
  int day = 0;        // Jn: 1..365 without 29 February; n: 0..365
  int32_t time = 7200;  // local time of day in seconds; may be negative or beyond 24 h
};

struct PosixTimeZoneRule {
  int32_t stdOffset = 0;  // seconds west of Greenwich (POSIX sign: "CET-1" is -3600)
  bool hasDst = false;
  int32_t dstOffset = 0;  // seconds west while daylight time is in force
  PosixTransition dstStart;
  PosixTransition dstEnd;
};

// Parses a POSIX TZ text (names plain or in "<...>"); nullopt when it is not one, as for a
// zone name such as "Europe/Berlin". A daylight name without rules gets the usual default
// rules M3.2.0 and M11.1.0.
std::optional<PosixTimeZoneRule> parsePosixTimeZoneRule(std::string_view text);

// The zone's rule from the bytes of a TZif file: its POSIX footer, or, for a file without
// one, the standard offset in force after the last transition. nullopt for damaged files.
std::optional<PosixTimeZoneRule> readTzifRule(std::string_view bytes);

// The rule written with the placeholder names "XXX" and "YYY", whole minutes (cut toward
// zero), no padding and explicit transition times: "XXX-1YYY-2,M3.5.0/2:0:0,M10.5.0/3:0:0",
// "XXX-5:30", "XXX-0:30". Both offsets are written in full, so the daylight one reads as its
// own offset ("XXX-10:30YYY-11,..."); a daylight period with the standard offset is left out.
// What is written reads back with parsePosixTimeZoneRule as the same rule.
std::string formatPosixTimeZone(const PosixTimeZoneRule& rule);

// The formatted rule of the host from the value of TZ (null when unset), the local-time
// file used without TZ and the folder of the zone database: TZ as a POSIX rule, else as a
// zone file (":" prefix allowed, relative names under zoneInfoDir); an empty TZ is UTC.
// "XXX0" when nothing can be read.
std::string hostPosixTimeZone(const char* tzValue, const std::string& localTimePath, const std::string& zoneInfoDir);

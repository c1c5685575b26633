#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>

// Fixed text forms of the system's time stamps (unsigned 64-bit microseconds since 1970 UTC),
// as file and folder names, report lines and exchange formats use them, and the way back from
// the file-name form. Callers parse and sort these texts: the characters are exact. Fractions
// are truncated, never rounded. Nothing here raises: a time that cannot be converted gives the
// function's fixed failure text. All functions are safe on any thread.
//
// A zone text is a POSIX TZ text (see TimeZoneConversion.h); an empty zone text means the
// host's own local time zone.

// The time stamp that stands for an open end or an unknown time.
constexpr uint64_t MAX_TIME = UINT64_MAX;

// ---- breaking down a time

// UTC calendar fields of the seconds in the caller's tm; null when the C library cannot convert.
std::tm* safeGmTime(time_t seconds, std::tm& out);
// The same in the host's local time zone.
std::tm* safeLocalTime(time_t seconds, std::tm& out);
// The name under which the message printers know safeGmTime.
inline std::tm* safeUtcTime(time_t seconds, std::tm& out) { return safeGmTime(seconds, out); }

// The C library's reentrant conversions, as they are.
std::tm* gmTimeR(const time_t* seconds, std::tm* out);
std::tm* localTimeR(const time_t* seconds, std::tm* out);
// Current time in whole seconds from the system's clock (the injectable one); also stored in
// *out when given.
time_t currentTime(time_t* out = nullptr);

// ---- writing and formatting

// Writes "YYYY-MM-DD hh:mm:ss" (year at least 4 digits, the rest 2, padded with "0"). The
// stream's flags, fill, width and locale are left as they were.
std::ostream& writeDateTime(std::ostream& os, const std::tm& time);

// Room for a calendar text.
constexpr size_t kCalendarTextCapacity = 80;
// "DD<sep>MM<sep>YYYY hh:mm:ss" of the fields (each two digits or more, the year four or more, a
// sign where negative, as printf's "%02d" and "%04lld" give them), written to out, which holds
// kCalendarTextCapacity characters; the size written. By hand, as the text lines of every message
// begin with it.
size_t formatCalendarText(const std::tm& fields, char dateSeparator, char* out);

// The broken-down time in strftime syntax, with the classic "C" locale whatever the host's
// locale is. At most 255 characters; a longer result gives the empty text.
std::string formatTime(const std::tm& time, const std::string& format);

// ---- current time

// "YYYY-MM-DD hh:mm:ss" in UTC.
std::string currentUtcDateTimeString();
// asctime form without the line end, for example "Tue Dec 15 13:18:22 2026", in the host's
// local time; the empty text when the local conversion fails.
std::string currentLocalTimeString();

// ---- time-stamp texts

// "YYYY-MM-DD hh:mm:ss,uuuuuu" in UTC. A time stamp of 0 stands for the current time (whole
// milliseconds: the last three digits are 0).
std::string timestampToLogString(uint64_t timestamp);

// "%d%02d%02d_%02d%02d%02d", or with the bracketed flag "[%d-%02d-%02d]_%02d.%02d.%02d", in the
// zone (host when empty). "MAX_TIME" for MAX_TIME, "invalid_timestamp" when it cannot convert.
std::string timestampToFileNameString(uint64_t timestamp, bool bracketed, const std::string& zone);

// The same two forms in UTC. "MAX_TIME"; "ungueltiger Zeitstempel" when it cannot convert.
std::string timestampToLocalizedString(uint64_t timestamp, bool bracketed);

// "DD.MM.YYYY hh:mm:ss.mmm", or with the tenths flag "DD.MM.YYYY hh:mm:ss.tttt" (100-us units),
// in the zone (host when empty). "MAX_TIME"; "ungültiger Zeitstempel" (Latin-1) when it cannot
// convert.
std::string timestampToDisplayString(uint64_t timestamp, bool tenths, const std::string& zone);

// "%d%02d%02d", or with the bracketed flag "[%d-%02d-%02d]", in the zone (host when empty).
// "MAX_TIME"; "ungültiger Zeitstempel" (Latin-1).
std::string timestampToDateString(uint64_t timestamp, bool bracketed, const std::string& zone);

// "hh:mm:ss.mmm.uuu" in the zone (host when empty). "MAX_TIME"; "ungültiger Zeitstempel" (Latin-1).
std::string timestampToTimeOfDayString(uint64_t timestamp, const std::string& zone);

// "%d-%02d-%02d_%02d-%02d_#%d" (no seconds) in the zone (host when empty). "MAX_TIME";
// "ungültiger Zeitstempel" (Latin-1).
std::string timestampToNumberedName(uint64_t timestamp, const std::string& zone, int32_t number);

// "YYYY-MM-DDThh:mm:ssZ" (year unpadded), with the flag "YYYY-MM-DDThh:mm:ss.mmmZ", in UTC. The
// empty text for MAX_TIME and when it cannot convert.
std::string timestampToIsoString(uint64_t timestamp, bool withMilliseconds);

// Whole seconds right-aligned in 4 columns (more when needed), ".", the 100-us units in 4
// digits: "  12.0345". No time zone and no special case for MAX_TIME.
std::string timestampToSecondsString(uint64_t timestamp);

// ---- parsing

// Reads "YYYYMMDD_hhmmss" (the unbracketed file-name form), optionally followed by "." or ","
// and fraction digits (dropped), as UTC; returns its microseconds since 1970, or 0 for any
// other text, an invalid date or time, or a time before 1970.
uint64_t isoStringToTimestamp(std::string text);

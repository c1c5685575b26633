#pragma once

#include <cstdint>
#include <string>

// Small helpers of the client library that conversions and downloads share.

// The start of the local calendar day that holds the time stamp (UTC microseconds), in UTC
// microseconds, by the POSIX zone rule (for example "CET-1CEST,M3.5.0,M10.5.0/3"). Midnight is
// taken in whatever offset is in force then, so a day that changes to or from daylight-saving
// time still starts at its own midnight; where a change skips midnight, the day starts at the
// first local time that exists. A day that began before 1970 gives 0. A rule that cannot be
// read raises QDException.
uint64_t getLocalDayStart(uint64_t timeStamp, const std::string& timeZone);

#pragma once

#include <cstdint>

// Proleptic Gregorian calendar arithmetic on days since 1970-01-01, in 64 bits throughout, so
// that the time code has no year limit of its own (the C library's tm limits only what can be
// shown). Months are 1-12 here, as on paper, not 0-11 as in tm.
namespace civil {

constexpr int64_t kSecondsPerDay = 86400;

bool isLeapYear(int64_t year);
int daysInMonth(int64_t year, int month);

// Days from 1970-01-01 to the given date (negative before it). The date must be valid.
int64_t daysFromDate(int64_t year, int month, int day);

struct Date {
  int64_t year;
  int month;
  int day;
};
Date dateFromDays(int64_t days);

// Day of the week, 0 = Sunday.
int weekday(int64_t days);

// Days since 1970 of the second, rounded toward minus infinity.
int64_t floorDays(int64_t seconds);

// Calendar year (UTC) of a second since 1970.
int64_t yearOfSeconds(int64_t seconds);

}  // namespace civil

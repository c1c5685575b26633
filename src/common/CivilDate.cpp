#include "common/CivilDate.h"

namespace civil {

namespace {
// The arithmetic counts years from 1 March, so that the leap day ends a year, and works in
// 400-year cycles of 146097 days. Day 0 of that count (0000-03-01) is 719468 days before 1970.
constexpr int64_t kDaysPerCycle = 146097;
constexpr int64_t kEpochShift = 719468;

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
}  // namespace

bool isLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int daysInMonth(int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return (month == 2 && isLeapYear(year)) ? 29 : kDays[month - 1];
}

int64_t daysFromDate(int64_t year, int month, int day) {
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t cycle = floorDiv(y, 400);
  const int64_t yearOfCycle = y - cycle * 400;                         // 0..399
  const int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;      // March = 0
  const int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;    // 0..365
  const int64_t dayOfCycle = yearOfCycle * 365 + yearOfCycle / 4 - yearOfCycle / 100 + dayOfYear;
  return cycle * kDaysPerCycle + dayOfCycle - kEpochShift;
}

Date dateFromDays(int64_t days) {
  const int64_t shifted = days + kEpochShift;
  const int64_t cycle = floorDiv(shifted, kDaysPerCycle);
  const int64_t dayOfCycle = shifted - cycle * kDaysPerCycle;  // 0..146096
  const int64_t yearOfCycle =
      (dayOfCycle - dayOfCycle / 1460 + dayOfCycle / 36524 - dayOfCycle / 146096) / 365;  // 0..399
  const int64_t dayOfYear = dayOfCycle - (365 * yearOfCycle + yearOfCycle / 4 - yearOfCycle / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March = 0
  Date d;
  d.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  d.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  d.year = yearOfCycle + cycle * 400 + (d.month <= 2 ? 1 : 0);
  return d;
}

int weekday(int64_t days) {
  // 1970-01-01 was a Thursday.
  int64_t w = (days + 4) % 7;
  return static_cast<int>(w < 0 ? w + 7 : w);
}

int64_t floorDays(int64_t seconds) { return floorDiv(seconds, kSecondsPerDay); }

int64_t yearOfSeconds(int64_t seconds) { return dateFromDays(floorDays(seconds)).year; }

}  // namespace civil

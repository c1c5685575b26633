/*
 * Compares the day, date, weekday and year arithmetic with gmtime_r and with fixed edge values,
 * using day numbers counted from 1970-01-01.
 */
#include "common/CivilDate.h"

#include <gtest/gtest.h>

#include <ctime>

// The calendar arithmetic against the C library's UTC breakdown, over ±2700 years around 1970,
// and round trips out to the ends of the range the time code uses.
TEST(CivilDate, AgreesWithTheCLibrary) {
  // 367 days are a year and a day or two, so the samples drift through months and weekdays.
  for (int64_t days = -1000000; days <= 1000000; days += 367) {
    const time_t seconds = static_cast<time_t>(days * civil::kSecondsPerDay);
    std::tm t{};
    ASSERT_NE(gmtime_r(&seconds, &t), nullptr);
    const civil::Date d = civil::dateFromDays(days);
    ASSERT_EQ(d.year, t.tm_year + 1900LL) << days;
    ASSERT_EQ(d.month, t.tm_mon + 1) << days;
    ASSERT_EQ(d.day, t.tm_mday) << days;
    ASSERT_EQ(civil::weekday(days), t.tm_wday) << days;
    ASSERT_EQ(civil::daysFromDate(d.year, d.month, d.day), days);
    ASSERT_EQ(civil::yearOfSeconds(static_cast<int64_t>(seconds) + 86399), d.year);
    // One second before midnight falls in the previous year only when the day is January 1.
    const bool newYear = days == civil::daysFromDate(d.year, 1, 1);
    ASSERT_EQ(civil::yearOfSeconds(static_cast<int64_t>(seconds) - 1), newYear ? d.year - 1 : d.year);
  }
}

TEST(CivilDate, RoundTripsFarDates) {
  // The outermost day is the last whose first second, 106751991167300 * 86400, still fits in a
  // signed 64-bit number; 146097 days are one 400-year cycle.
  for (int64_t days : {INT64_C(-106751991167300), INT64_C(-146097), INT64_C(-1), INT64_C(0), INT64_C(146096),
                       INT64_C(106751991167300)}) {
    const civil::Date d = civil::dateFromDays(days);
    EXPECT_EQ(civil::daysFromDate(d.year, d.month, d.day), days) << days;
  }
  // Plain division would truncate -1 / 86400 to 0; the floor puts the second before 1970 into day
  // -1.
  EXPECT_EQ(civil::floorDays(-1), -1);
  EXPECT_EQ(civil::floorDays(-86400), -1);
  EXPECT_EQ(civil::floorDays(-86401), -2);
  EXPECT_EQ(civil::yearOfSeconds(INT64_MAX), 292277026596);
  EXPECT_EQ(civil::daysInMonth(2100, 2), 28);
  EXPECT_EQ(civil::daysInMonth(2000, 2), 29);
  EXPECT_EQ(civil::daysInMonth(2024, 13), 0);
}

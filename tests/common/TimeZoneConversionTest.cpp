/*
 * Checks how POSIX zone texts are translated and parsed, and how times are converted between UTC
 * and local time with the resulting rules. Expected instants come from utcOf, which relies on
 * timegm and not on the conversion under test. Results are compared as text through describe, so a
 * failure shows whole dates. The last test sends many instants through both directions on several
 * threads and expects them back unchanged.
 */
#include "common/PosixTimeZone.h"
#include "common/TimeZoneConversion.h"
#include "messages/core/QDException.h"
#include "support/TestTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace time_zone_conversion_test {

namespace {

const char* const kCet = "CET-1CEST,M3.5.0,M10.5.0/3";
// A southern zone: daylight saving starts in September and ends in April, so it spans the turn of
// the year and the start lies after the end within one calendar year.
const char* const kNz = "NZST-12NZDT,M9.5.0,M4.1.0/3";

// Holds full years and months from 1 to 12, as people write them; localOf turns them into the C
// library's form.
struct Civil {
  int year, month, day, hour, minute, second;
};

// The flag 1 or 0 says that the time is daylight saving or standard time; -1 leaves it open.
std::tm localOf(const Civil& c, int isDst) {
  return testsupport::civilTm(c.year, c.month, c.day, c.hour, c.minute, c.second, isDst);
}

// Takes the fields as UTC and gives seconds since 1970. The tests also use it for wall clock
// values that are merely counted as if they were UTC.
int64_t utcOf(const Civil& c) {
  std::tm t = localOf(c, 0);
  return static_cast<int64_t>(timegm(&t));
}

// Adds back 1900 and 1 to year and month. The daylight-saving flag is part of the text, so two
// equal clock readings in the repeated hour still differ.
std::string describe(const std::tm& t) {
  char text[80];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d dst=%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, t.tm_isdst);
  return text;
}

// Goes through the same formatter as the result does, so both sides can be compared as plain
// strings.
std::string describe(const Civil& c, int isDst) { return describe(localOf(c, isDst)); }

// Catches QDException alone; any other type leaves the function and fails the test.
std::string thrownText(const std::string& tz) {
  try {
    utcToLocalTime(0, tz);
  } catch (const QDException& e) {
    return e.what();
  }
  // A text no expected message equals, so a missing exception shows up as a mismatch.
  return "(nothing thrown)";
}

}  // namespace

// Two things change: the standard offset turns its sign, and the daylight-saving offset becomes
// the difference from standard time. For -10:30 and -11 that gives +10:30 and 11:00 - 10:30 =
// +0:30. Without an offset of its own the second name gets +1. The rules are copied as they stand,
// and their absence is no error here: GMT0BST is translated, though the conversions below refuse
// it.
TEST(PosixTimeZoneTranslate, TurnsPosixTextsIntoEastCountingForm) {
  struct Case {
    const char* posix;
    const char* translated;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", "CET+1CEST+1,M3.5.0,M10.5.0/3"},
      {"EST5EDT,M3.2.0,M11.1.0", "EST-5EDT+1,M3.2.0,M11.1.0"},
      {"IST-5:30", "IST+5:30"},
      {"UTC0", "UTC-0"},
      {"GMT0BST", "GMT-0BST+1"},
      {"CET-1CEST-2,M3.5.0,M10.5.0/3", "CET+1CEST+1,M3.5.0,M10.5.0/3"},
      {"XYZ-0:30", "XYZ+0:30"},
      // Names in angle brackets.
      {"<+04>-4", "<+04>+4"},
      {"<-03>3", "<-03>-3"},
      {"<+0545>-5:45", "<+0545>+5:45"},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "<-02>-2<-01>+1,M3.5.0/-1,M10.5.0/0"},
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "<+1030>+10:30<+11>+0:30,M10.1.0,M4.1.0"},
      // An explicit DST offset of 0 is a DST period one hour behind standard time, not "no DST".
      {"IST-1GMT0,M10.5.0,M3.5.0/1", "IST+1GMT-1,M10.5.0,M3.5.0/1"},
      {"AAA3BBB3,M3.2.0,M11.1.0", "AAA-3BBB+0,M3.2.0,M11.1.0"},
      {"AAA-1:00:30BBB-2,J60,300", "AAA+1:00:30BBB+0:59:30,J60,300"},
  };
  for (const auto& c : cases) EXPECT_EQ(PosixTimeZone::translate(c.posix), c.translated) << c.posix;
}

// The start and end are wall clock times counted as if they were UTC, which is why utcOf can give
// the expected values.
TEST(PosixTimeZoneTranslate, ReadsRulesOfEveryForm) {
  PosixTimeZone zone(PosixTimeZone::translate("IST-2IDT,M3.4.4/26,M10.5.0"));
  EXPECT_TRUE(zone.hasDst());
  EXPECT_EQ(zone.baseUtcOffset(), 7200);
  EXPECT_EQ(zone.dstAdjustment(), 3600);
  EXPECT_EQ(zone.stdName(), "IST");
  EXPECT_EQ(zone.dstName(), "IDT");
  // Fourth Thursday of March 2024 is the 28th; 26:00 is 02:00 of the Friday.
  EXPECT_EQ(zone.dstLocalStartTime(2024), utcOf({2024, 3, 29, 2, 0, 0}));
  // A rule without a time means 02:00, here on the last Sunday of October.
  EXPECT_EQ(zone.dstLocalEndTime(2024), utcOf({2024, 10, 27, 2, 0, 0}));

  PosixTimeZone julian(PosixTimeZone::translate("<-0330>3:30<-0230>,J60/-1:30,59/167"));
  EXPECT_EQ(julian.stdName(), "-0330");
  EXPECT_EQ(julian.dstName(), "-0230");
  // Offsets count eastwards after the translation: 3:30 west is -(3 * 3600 + 1800) = -12600.
  EXPECT_EQ(julian.baseUtcOffset(), -12600);
  // J60 is 1 March in every year; day 59 (counted from 0) is 29 February in a leap year.
  EXPECT_EQ(julian.dstLocalStartTime(2024), utcOf({2024, 2, 29, 22, 30, 0}));
  // A time of -1:30 reaches back into the day before 1 March, which is 28 February in this year
  // and 29 February in a leap year.
  EXPECT_EQ(julian.dstLocalStartTime(2023), utcOf({2023, 2, 28, 22, 30, 0}));
  // 167 hours are six days and 23 hours, so the end falls on 6 March at 23:00.
  EXPECT_EQ(julian.dstLocalEndTime(2024), utcOf({2024, 2, 29, 0, 0, 0}) + 167 * 3600);
  EXPECT_EQ(julian.dstLocalEndTime(2023), utcOf({2023, 3, 1, 0, 0, 0}) + 167 * 3600);
}

// The bad texts cover names, offsets, rules and trailing characters. Several sit just past a
// limit: hour 25 in an offset, week 6, weekday 7, day 366 counted from 0, hour 168 in a rule. A
// second name without rules is refused too, since nothing would say when daylight saving applies.
TEST(TimeZoneConversion, UnreadableZoneTextsRaiseEveryTime) {
  const char* texts[] = {
      "+1", "1ABC", "", "CET", "CET-1CEST", "GMT0BST", "<+04", "<>1", "<+04-4", "C T-1", "CET-1-2", "CET-1,M3.5.0,M10.5.0",
      "CET-25", "CET-1:60", "CET-1:", "CET--1", "CET-1CEST,M13.5.0,M10.5.0/3", "CET-1CEST,M3.6.0,M10.5.0/3",
      "CET-1CEST,M3.5.7,M10.5.0/3", "CET-1CEST,M0.5.0,M10.5.0/3", "CET-1CEST,J0,J365", "CET-1CEST,366,1",
      "CET-1CEST,M3.5.0,M10.5.0/168", "CET-1CEST,M3.5.0", "CET-1CEST,M3.5.0,M10.5.0,", "CET-1CEST,M3.5.0,M10.5.0x",
      "CET-1CEST,M3.5.0/,M10.5.0", "CET-1CEST,M3.5,M10.5.0", "CET-1CEST,X3.5.0,M10.5.0", "CET-1CEST,,",
      "CET-0001", "CET-1CEST,J0001,J365",
  };
  for (const char* tz : texts) {
    EXPECT_EQ(thrownText(tz), "TZ string not POSIX conform") << tz;
    // A failed first use must not leave anything behind that makes the next use of the same text
    // succeed.
    EXPECT_EQ(thrownText(tz), "TZ string not POSIX conform") << tz << " (second use)";
    // The way back has to refuse the same texts with the same exception type.
    EXPECT_THROW(localTimeToUtc(localOf({2024, 1, 1, 0, 0, 0}, -1), tz), QDException) << tz;
  }
}

// Rows in pairs one second apart pin down the switches. In kCet 00:59:59 UTC on 31 March is
// 01:59:59, and the next second is 03:00:00; in October 02:59:59 is followed by 02:00:00 with the
// flag cleared.
TEST(TimeZoneConversion, UtcToLocalTime) {
  struct Case {
    const char* tz;
    Civil utc;
    Civil local;
    int isDst;
    long offset;
    const char* name;
  } cases[] = {
      {kCet, {2024, 7, 1, 12, 0, 0}, {2024, 7, 1, 14, 0, 0}, 1, 7200, "CEST"},
      {kCet, {2024, 1, 15, 12, 0, 0}, {2024, 1, 15, 13, 0, 0}, 0, 3600, "CET"},
      {kNz, {2024, 1, 15, 0, 0, 0}, {2024, 1, 15, 13, 0, 0}, 1, 46800, "NZDT"},
      {kNz, {2024, 7, 1, 0, 0, 0}, {2024, 7, 1, 12, 0, 0}, 0, 43200, "NZST"},
      // DST begins at its first second and ends at the first second of standard time.
      {kCet, {2024, 3, 31, 0, 59, 59}, {2024, 3, 31, 1, 59, 59}, 0, 3600, "CET"},
      {kCet, {2024, 3, 31, 1, 0, 0}, {2024, 3, 31, 3, 0, 0}, 1, 7200, "CEST"},
      {kCet, {2024, 10, 27, 0, 59, 59}, {2024, 10, 27, 2, 59, 59}, 1, 7200, "CEST"},
      {kCet, {2024, 10, 27, 1, 0, 0}, {2024, 10, 27, 2, 0, 0}, 0, 3600, "CET"},
      {kNz, {2024, 4, 6, 13, 59, 59}, {2024, 4, 7, 2, 59, 59}, 1, 46800, "NZDT"},
      {kNz, {2024, 4, 6, 14, 0, 0}, {2024, 4, 7, 2, 0, 0}, 0, 43200, "NZST"},
      // Beyond 2038 and 2100.
      {kCet, {2040, 7, 1, 12, 0, 0}, {2040, 7, 1, 14, 0, 0}, 1, 7200, "CEST"},
      {kCet, {2100, 10, 31, 0, 59, 59}, {2100, 10, 31, 2, 59, 59}, 1, 7200, "CEST"},
      {kCet, {2100, 10, 31, 1, 0, 0}, {2100, 10, 31, 2, 0, 0}, 0, 3600, "CET"},
      {kCet, {2500, 7, 1, 12, 0, 0}, {2500, 7, 1, 14, 0, 0}, 1, 7200, "CEST"},
      {kCet, {9999, 12, 31, 23, 0, 0}, {10000, 1, 1, 0, 0, 0}, 0, 3600, "CET"},
      {kCet, {1969, 12, 31, 23, 0, 0}, {1970, 1, 1, 0, 0, 0}, 0, 3600, "CET"},
      // Names and offsets in angle brackets, and offsets with minutes.
      {"<+0545>-5:45", {2024, 1, 1, 0, 0, 0}, {2024, 1, 1, 5, 45, 0}, 0, 20700, "+0545"},
      {"<-03>3", {2024, 1, 1, 0, 0, 0}, {2023, 12, 31, 21, 0, 0}, 0, -10800, "-03"},
      {"UTC0", {2024, 1, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}, 0, 0, "UTC"},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", {2024, 3, 31, 0, 59, 59}, {2024, 3, 30, 22, 59, 59}, 0, -7200, "-02"},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", {2024, 3, 31, 1, 0, 0}, {2024, 3, 31, 0, 0, 0}, 1, -3600, "-01"},
      // A DST period with the standard offset above it: DST is the winter here.
      {"IST-1GMT0,M10.5.0,M3.5.0/1", {2024, 7, 1, 12, 0, 0}, {2024, 7, 1, 13, 0, 0}, 0, 3600, "IST"},
      {"IST-1GMT0,M10.5.0,M3.5.0/1", {2024, 1, 15, 12, 0, 0}, {2024, 1, 15, 12, 0, 0}, 1, 0, "GMT"},
      // A start in the first hours of a year belongs to that year, also where 365.25-day years
      // would still count the previous one.
      {"AAA0BBB,J1/3,J300", {2100, 1, 1, 5, 0, 0}, {2100, 1, 1, 6, 0, 0}, 1, 3600, "BBB"},
      {"AAA0BBB,J1/3,J300", {2100, 1, 1, 2, 59, 59}, {2100, 1, 1, 2, 59, 59}, 0, 0, "AAA"},
  };
  for (const auto& c : cases) {
    const std::tm t = utcToLocalTime(utcOf(c.utc), c.tz);
    EXPECT_EQ(describe(t), describe(c.local, c.isDst)) << c.tz << " at " << describe(c.utc, 0);
    // The offset is the whole distance from UTC with daylight saving included, for example 3600 +
    // 3600 = 7200 in a kCet summer.
    EXPECT_EQ(t.tm_gmtoff, c.offset) << c.tz;
    // A tm holds only a pointer to the zone's name, so the characters must still exist after the
    // conversion has returned.
    EXPECT_STREQ(t.tm_zone, c.name) << c.tz;
    // The offsets the file headers take: the same sum, the daylight-saving part while it is in force.
    const ZoneOffsets offsets = zoneOffsetsAt(utcOf(c.utc), c.tz);
    EXPECT_EQ(offsets.totalSeconds(), c.offset) << c.tz;
    // Tests for non-zero and not for positive, because the zone with GMT as its winter period has
    // a daylight-saving part of -3600.
    EXPECT_EQ(offsets.dstSeconds != 0, c.isDst == 1) << c.tz;
  }
  // Here an empty zone text gives an offset of 0, whereas utcToLocalTime raises for it.
  EXPECT_EQ(zoneOffsetsAt(0, "").totalSeconds(), 0);
}

// The hour added to 23:30 moves the time into the next year. Weekday and day of year must follow
// the local date: in UTC they would still be 2 and 365.
TEST(TimeZoneConversion, UtcToLocalTimeFillsWeekdayAndDayOfYear) {
  const std::tm t = utcToLocalTime(utcOf({2024, 12, 31, 23, 30, 0}), kCet);  // Wednesday 2025-01-01 00:30
  EXPECT_EQ(t.tm_wday, 3);
  EXPECT_EQ(t.tm_yday, 0);
}

TEST(TimeZoneConversion, TimesTheCalendarCannotHoldGiveMinusOne) {
  // Adding the zone's offset to the largest value would overflow, while INT64_MAX - 3600 still has
  // room for one hour. 2^60 seconds are over 36 billion years, too many for the int tm_year.
  for (int64_t seconds : {INT64_MAX, INT64_MIN, INT64_MAX - 3600, static_cast<int64_t>(1) << 60}) {
    const std::tm t = utcToLocalTime(seconds, kCet);
    for (int field : {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday})
      EXPECT_EQ(field, -1) << seconds;
    // The flag is 0 and not -1, so it cannot serve to recognise a failed conversion; the other
    // fields do.
    EXPECT_EQ(t.tm_isdst, 0) << seconds;
  }
}

// The flag decides in the repeated hour: 02:30 on 27 October is 00:30 UTC as daylight saving time
// and 01:30 UTC as standard time. A 0 in summer is also taken at its word, so 14:00 in July
// becomes 13:00 UTC instead of 12:00.
TEST(TimeZoneConversion, LocalTimeToUtc) {
  struct Case {
    const char* tz;
    Civil local;
    int isDst;
    Civil utc;
  } cases[] = {
      // Repeated hour: standard time unless DST is asked for.
      {kCet, {2024, 10, 27, 2, 30, 0}, -1, {2024, 10, 27, 1, 30, 0}},
      {kCet, {2024, 10, 27, 2, 30, 0}, 1, {2024, 10, 27, 0, 30, 0}},
      {kCet, {2024, 10, 27, 2, 30, 0}, 0, {2024, 10, 27, 1, 30, 0}},
      // Skipped hour: taken as standard time.
      {kCet, {2024, 3, 31, 2, 30, 0}, -1, {2024, 3, 31, 1, 30, 0}},
      {kCet, {2024, 3, 31, 3, 0, 0}, -1, {2024, 3, 31, 1, 0, 0}},
      {kCet, {2024, 7, 1, 14, 0, 0}, -1, {2024, 7, 1, 12, 0, 0}},
      {kCet, {2024, 7, 1, 14, 0, 0}, 0, {2024, 7, 1, 13, 0, 0}},
      {kCet, {2024, 1, 15, 13, 0, 0}, -1, {2024, 1, 15, 12, 0, 0}},
      {kCet, {2024, 1, 15, 13, 0, 0}, 5, {2024, 1, 15, 12, 0, 0}},
      {kNz, {2024, 1, 15, 13, 0, 0}, -1, {2024, 1, 15, 0, 0, 0}},
      {kNz, {2024, 7, 1, 12, 0, 0}, -1, {2024, 7, 1, 0, 0, 0}},
      // Hours, minutes and seconds beyond their range carry over.
      {kCet, {2024, 7, 1, 26, 0, 0}, -1, {2024, 7, 2, 0, 0, 0}},
      {kCet, {2024, 7, 1, 0, -30, 0}, -1, {2024, 6, 30, 21, 30, 0}},
      // Far years.
      {kCet, {2200, 7, 1, 14, 0, 0}, -1, {2200, 7, 1, 12, 0, 0}},
      {kCet, {3000, 1, 1, 1, 0, 0}, -1, {3000, 1, 1, 0, 0, 0}},
      // Zones without DST ignore the flag.
      {"<+04>-4", {2024, 1, 1, 4, 0, 0}, 1, {2024, 1, 1, 0, 0, 0}},
      {"<+0545>-5:45", {2024, 1, 1, 5, 45, 0}, -1, {2024, 1, 1, 0, 0, 0}},
      {"IST-1GMT0,M10.5.0,M3.5.0/1", {2024, 1, 15, 12, 0, 0}, -1, {2024, 1, 15, 12, 0, 0}},
      {"IST-1GMT0,M10.5.0,M3.5.0/1", {2024, 7, 1, 13, 0, 0}, -1, {2024, 7, 1, 12, 0, 0}},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", {2024, 3, 31, 0, 30, 0}, -1, {2024, 3, 31, 1, 30, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(localTimeToUtc(localOf(c.local, c.isDst), c.tz), utcOf(c.utc))
        << c.tz << " " << describe(c.local, c.isDst);
}

// Unlike hours, minutes and seconds, a day or month out of range does not carry over: 31 April
// raises and does not become 1 May.
TEST(TimeZoneConversion, LocalDatesThatDoNotExistRaise) {
  const Civil dates[] = {{2024, 4, 31, 0, 0, 0}, {2023, 2, 29, 0, 0, 0}, {2024, 13, 1, 0, 0, 0},
                         {2024, 0, 1, 0, 0, 0},  {2024, 1, 0, 0, 0, 0},  {2024, 1, 32, 0, 0, 0}};
  for (const auto& d : dates) EXPECT_THROW(localTimeToUtc(localOf(d, -1), kCet), std::out_of_range) << describe(d, -1);
  // The same day as in the refused 2023 row, but in a leap year, so the check has to know the
  // length of February.
  EXPECT_EQ(localTimeToUtc(localOf({2024, 2, 29, 1, 0, 0}, -1), kCet), utcOf({2024, 2, 29, 0, 0, 0}));
}

TEST(TimeZoneConversion, ConcurrentConversionsAgreeWithSingleThreadedOnes) {
  const std::vector<std::string> zones = {kCet, kNz, "EST5EDT,M3.2.0,M11.1.0", "<+0545>-5:45",
                                          "AEST-10AEDT,M10.1.0,M4.1.0/3", "IST-2IDT,M3.4.4/26,M10.5.0"};
  const int64_t first = utcOf({2020, 1, 1, 0, 0, 0});
  // 483059 seconds, a good five and a half days. 3000 steps reach from 2020 into 2065, through
  // both halves of many years and at changing times of day.
  const int64_t step = 7919 * 61;
  auto run = [&](size_t zoneShift, std::vector<int64_t>& out) {
    for (int i = 0; i < 3000; ++i) {
      // The shift makes threads at the same step work on different zones, so lookups of several
      // zones overlap.
      const std::string& zone = zones[(i + zoneShift) % zones.size()];
      const std::tm local = utcToLocalTime(first + i * step, zone);
      // The local time carries the flag set by the first conversion; without it an instant in the
      // first pass of a repeated hour would come back one hour late.
      out.push_back(localTimeToUtc(local, zone));
    }
  };
  // Sized before the threads start, because they hold references to its elements and growing it
  // would move them. No two threads write to the same element.
  std::vector<std::vector<int64_t>> results(4);
  std::vector<std::thread> threads;
  // std::thread copies its arguments, so std::ref is needed for the output to land in results.
  for (size_t k = 0; k < results.size(); ++k) threads.emplace_back(run, k, std::ref(results[k]));
  for (auto& t : threads) t.join();
  for (size_t k = 0; k < results.size(); ++k) {
    std::vector<int64_t> expected;
    run(k, expected);
    EXPECT_EQ(results[k], expected) << k;
    // Agreement alone would also hold if both runs were wrong in the same way, so the values are
    // checked against the instants they started from. ASSERT stops at the first mismatch instead
    // of printing thousands.
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(expected[i], first + static_cast<int64_t>(i) * step);
  }
}

}  // namespace time_zone_conversion_test

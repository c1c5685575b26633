/*
 * Compares the texts made from microsecond time stamps with fixed expected strings, reads file
 * name texts back, and exercises the stream, formatting and clock helpers next to them. Larger
 * groups of cases are tables of callables that expectAll runs one after the other. The fixture
 * sets the host's zone to UTC before a test body starts, so a result can depend on TZ only where a
 * test changes it through setHostZone. Inputs come from micros, which counts in UTC whatever the
 * host's zone is.
 */
#include "common/TimeStampTexts.h"
#include "platform/Clock.h"
#include "support/ScopedEnv.h"
#include "support/TestTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <locale>
#include <sstream>

namespace TimeStampTextsTest {

namespace {

// One hour ahead of UTC, two from the last Sunday of March to the last Sunday of October. POSIX
// counts offsets westwards, hence the minus sign for a zone east of Greenwich.
const char* const kCet = "CET-1CEST,M3.5.0,M10.5.0/3";
// The umlaut is the single Latin-1 byte FC; the same word in UTF-8 would have two bytes there and
// not compare equal.
const std::string kInvalidLatin1 = "ung\xFCltiger Zeitstempel";

constexpr uint64_t kSample = 1700000000123456ULL;  // 2023-11-14 22:13:20.123456 UTC

// Builds a time stamp from a UTC date. timegm ignores TZ, so the value stays the same after
// setHostZone. The result is unsigned, so dates before 1970 would wrap to huge values.
uint64_t micros(int year, int month, int day, int hour, int minute, int second, int us = 0) {
  std::tm t = testsupport::civilTm(year, month, day, hour, minute, second);
  return static_cast<uint64_t>(timegm(&t)) * 1000000 + static_cast<uint64_t>(us);
}

// Runs a test with the host's time zone set (TZ), and restores it.
class HostZone : public ::testing::Test {
 protected:
  // Replaces the zone for the rest of the test; the member's destructor ends the change, also when
  // an assertion leaves the body early.
  void setHostZone(const char* tz) { zone_.set(tz); }

 private:
  // The starting zone is UTC so that rows with an empty zone text have one expected result on
  // every machine.
  testsupport::ScopedTimeZone zone_{"UTC0"};
};

// One table row. The text is a callable, not a finished string, so the conversion runs inside
// expectAll and a failure is reported with the row's label.
struct TextCase {
  const char* what;
  std::function<std::string()> text;
  std::string expected;
};

// Uses EXPECT, not ASSERT, so one wrong row does not hide the ones after it.
void expectAll(const std::vector<TextCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.text(), c.expected) << c.what;
}

using TimeStampTexts = HostZone;

TEST_F(TimeStampTexts, FormsOfEveryTextOnAUtcHost) {
  // The fraction is one microsecond short of a full second: rounding instead of cutting off would
  // carry the time to 14:08:00.
  const uint64_t march5 = micros(2024, 3, 5, 14, 7, 59, 999999);
  expectAll({
      {"file name bracketed", [] { return timestampToFileNameString(0, true, ""); }, "[1970-01-01]_00.00.00"},
      {"file name plain", [] { return timestampToFileNameString(0, false, ""); }, "19700101_000000"},
      {"display", [] { return timestampToDisplayString(0, false, ""); }, "01.01.1970 00:00:00.000"},
      {"display tenths", [] { return timestampToDisplayString(0, true, ""); }, "01.01.1970 00:00:00.0000"},
      {"iso", [] { return timestampToIsoString(0, false); }, "1970-01-01T00:00:00Z"},
      {"iso ms", [] { return timestampToIsoString(0, true); }, "1970-01-01T00:00:00.000Z"},
      {"iso ms sample", [] { return timestampToIsoString(kSample, true); }, "2023-11-14T22:13:20.123Z"},
      {"display sample", [] { return timestampToDisplayString(kSample, false, ""); }, "14.11.2023 22:13:20.123"},
      {"display tenths sample", [] { return timestampToDisplayString(kSample, true, ""); }, "14.11.2023 22:13:20.1234"},
      {"time of day", [] { return timestampToTimeOfDayString(kSample, ""); }, "22:13:20.123.456"},
      {"time of day padded", [] { return timestampToTimeOfDayString(micros(2024, 1, 1, 7, 5, 9, 12345), ""); },
       "07:05:09.012.345"},
      {"log", [] { return timestampToLogString(kSample); }, "2023-11-14 22:13:20,123456"},
      {"log padded", [] { return timestampToLogString(micros(2024, 1, 2, 3, 4, 5, 42)); }, "2024-01-02 03:04:05,000042"},
      {"seconds sample", [] { return timestampToSecondsString(kSample); }, "1700000000.1234"},
      {"seconds small", [] { return timestampToSecondsString(12034567); }, "  12.0345"},
      {"seconds zero", [] { return timestampToSecondsString(0); }, "   0.0000"},
      {"numbered", [=] { return timestampToNumberedName(march5, "", 3); }, "2024-03-05_14-07_#3"},
      {"numbered negative", [=] { return timestampToNumberedName(march5, "", -12); }, "2024-03-05_14-07_#-12"},
      {"date bracketed", [] { return timestampToDateString(kSample, true, ""); }, "[2023-11-14]"},
      {"date plain", [] { return timestampToDateString(kSample, false, ""); }, "20231114"},
      {"localized bracketed", [] { return timestampToLocalizedString(kSample, true); }, "[2023-11-14]_22.13.20"},
      {"localized plain", [] { return timestampToLocalizedString(kSample, false); }, "20231114_221320"},
      // Fractions are truncated, never rounded.
      {"display truncates", [=] { return timestampToDisplayString(march5, false, ""); }, "05.03.2024 14:07:59.999"},
      {"iso truncates", [=] { return timestampToIsoString(march5, true); }, "2024-03-05T14:07:59.999Z"},
  });
}

// The same instant must give different texts by zone: 22:13:20 UTC becomes 23:13:20 with the
// winter offset of kCet, and 12:00 UTC in July becomes 14:00 with the summer one. The late evening
// value also moves the date on by a day.
TEST_F(TimeStampTexts, ZoneTextAndHostZone) {
  const uint64_t lateEvening = micros(2023, 11, 14, 23, 30, 0);  // 00:30 next day in CET
  const uint64_t summer = micros(2024, 7, 1, 12, 0, 0, 5000);
  expectAll({
      {"file name CET", [] { return timestampToFileNameString(kSample, false, kCet); }, "20231114_231320"},
      {"file name CEST", [=] { return timestampToFileNameString(summer, true, kCet); }, "[2024-07-01]_14.00.00"},
      {"display CET", [] { return timestampToDisplayString(kSample, false, kCet); }, "14.11.2023 23:13:20.123"},
      {"date CET", [=] { return timestampToDateString(lateEvening, false, kCet); }, "20231115"},
      {"time of day CEST", [=] { return timestampToTimeOfDayString(summer, kCet); }, "14:00:00.005.000"},
      {"numbered CET", [=] { return timestampToNumberedName(lateEvening, kCet, 1); }, "2023-11-15_00-30_#1"},
      {"file name angle zone", [] { return timestampToFileNameString(kSample, false, "<+0545>-5:45"); },
       "20231115_035820"},
      // UTC-only texts ignore the host's zone.
      {"iso", [] { return timestampToIsoString(kSample, false); }, "2023-11-14T22:13:20Z"},
  });
  // An empty zone text means the host's zone, not UTC.
  setHostZone("<-03>3");
  // The zone is three hours behind UTC, so 22:13:20 becomes 19:13:20.
  EXPECT_EQ(timestampToFileNameString(kSample, false, ""), "20231114_191320");
  EXPECT_EQ(timestampToDisplayString(kSample, false, ""), "14.11.2023 19:13:20.123");
  // In spite of its name this text stays in UTC: it still shows 22:13:20 while the host is at
  // 19:13:20. The log text does the same.
  EXPECT_EQ(timestampToLocalizedString(kSample, false), "20231114_221320");
  EXPECT_EQ(timestampToLogString(kSample), "2023-11-14 22:13:20,123456");
}

TEST_F(TimeStampTexts, TimesAfter2038And2106) {
  // A leap day past the range of a signed 32-bit count of seconds.
  const uint64_t y2040 = micros(2040, 2, 29, 6, 30, 15, 250000);
  // The last second of a year, so the one-hour offset of kCet has to carry through day, month and
  // year to 2201. The fraction .999900 shows again that digits are cut off and not rounded up.
  const uint64_t y2200 = micros(2200, 12, 31, 23, 59, 59, 999900);  // beyond 2^32 seconds
  expectAll({
      {"file name 2040", [=] { return timestampToFileNameString(y2040, false, ""); }, "20400229_063015"},
      {"file name 2040 CET", [=] { return timestampToFileNameString(y2040, false, kCet); }, "20400229_073015"},
      {"iso 2040", [=] { return timestampToIsoString(y2040, true); }, "2040-02-29T06:30:15.250Z"},
      {"display 2200", [=] { return timestampToDisplayString(y2200, true, ""); }, "31.12.2200 23:59:59.9999"},
      {"display 2200 CET", [=] { return timestampToDisplayString(y2200, false, kCet); }, "01.01.2201 00:59:59.999"},
      {"time of day 2200", [=] { return timestampToTimeOfDayString(y2200, ""); }, "23:59:59.999.900"},
      {"seconds 2200", [=] { return timestampToSecondsString(y2200); }, "7289654399.9999"},
      {"log 2200", [=] { return timestampToLogString(y2200); }, "2200-12-31 23:59:59,999900"},
      {"year 10000", [] { return timestampToIsoString(micros(10000, 1, 1, 0, 0, 0), false); }, "10000-01-01T00:00:00Z"},
  });
}

// MAX_TIME is the largest 64-bit value, as the seconds row shows, and stands for "no real time".
// It is answered before the zone is looked at: with the unreadable zone "+1" it still gives
// MAX_TIME, while an ordinary time stamp gives an error text. That error text is plain ASCII for
// file names and the Latin-1 message for the other forms. The ISO form gives an empty string for
// MAX_TIME, and the seconds form prints the number.
TEST_F(TimeStampTexts, MaxTimeAndUnusableZones) {
  expectAll({
      {"file name", [] { return timestampToFileNameString(MAX_TIME, true, kCet); }, "MAX_TIME"},
      {"file name bad zone", [] { return timestampToFileNameString(MAX_TIME, false, "+1"); }, "MAX_TIME"},
      {"localized", [] { return timestampToLocalizedString(MAX_TIME, false); }, "MAX_TIME"},
      {"display", [] { return timestampToDisplayString(MAX_TIME, false, ""); }, "MAX_TIME"},
      {"date", [] { return timestampToDateString(MAX_TIME, false, ""); }, "MAX_TIME"},
      {"time of day", [] { return timestampToTimeOfDayString(MAX_TIME, ""); }, "MAX_TIME"},
      {"numbered", [] { return timestampToNumberedName(MAX_TIME, "", 1); }, "MAX_TIME"},
      {"iso", [] { return timestampToIsoString(MAX_TIME, true); }, ""},
      {"seconds", [] { return timestampToSecondsString(MAX_TIME); }, "18446744073709.5516"},
      {"bad zone file name", [] { return timestampToFileNameString(kSample, false, "+1"); }, "invalid_timestamp"},
      {"bad zone display", [] { return timestampToDisplayString(kSample, true, "1ABC"); }, kInvalidLatin1},
      {"bad zone date", [] { return timestampToDateString(kSample, true, "CET-1CEST"); }, kInvalidLatin1},
      {"bad zone time of day", [] { return timestampToTimeOfDayString(kSample, "<+04"); }, kInvalidLatin1},
      {"bad zone numbered", [] { return timestampToNumberedName(kSample, "CET-1CEST,M3.5.0", 2); }, kInvalidLatin1},
  });
  // The largest time stamp short of MAX_TIME still has a date (year 586524), in any zone.
  EXPECT_EQ(timestampToLocalizedString(MAX_TIME - 1, false), "5865240119_080149");
  // The year takes six digits here, so the text is longer than the usual eight-digit date; code
  // that cuts it at fixed positions would go wrong.
  EXPECT_EQ(timestampToFileNameString(MAX_TIME - 1, false, "UTC0"), "5865240119_080149");
  // January, so the winter offset applies: 08:01:49 becomes 09:01:49.
  EXPECT_EQ(timestampToFileNameString(MAX_TIME - 1, false, kCet), "5865240119_090149");
}

// Accepts eight date digits, an underscore and six time digits, read as UTC. A fraction after a
// dot or comma may follow; it must consist of digits and is dropped, so ".5" adds nothing. Refused
// texts give 0, which a caller cannot tell from the first second of 1970; the earliest accepted
// row is therefore one second later.
TEST(IsoStringToTimestamp, AcceptsOnlyTheFileNameForm) {
  struct Case {
    const char* text;
    uint64_t expected;
  } cases[] = {
      {"20231114_221320", 1700000000000000ULL},
      {"20231114_221320.5", 1700000000000000ULL},
      {"20231114_221320,123456789", 1700000000000000ULL},
      {"20240229_000000", 1709164800000000ULL},
      {"20400101_000000", 2208988800000000ULL},  // after 2038
      {"21060207_062816", 4294967296000000ULL},  // 2^32 seconds
      {"99991231_235959", 253402300799000000ULL},
      {"19700101_000001", 1000000ULL},
      {"20231114T221320", 0},
      {"2023111", 0},
      {"", 0},
      {"20231314_221320", 0},
      {"20231100_221320", 0},
      {"20230229_000000", 0},
      {"20230431_000000", 0},
      {"20231114_240000", 0},
      {"20231114_226000", 0},
      {"20231114_221360", 0},
      {"20231114_996060", 0},
      {"20231114_2213", 0},
      {"20231114_-22132", 0},
      {"20231114_+221320", 0},
      {"20231114_221320x", 0},
      {"20231114_2213201", 0},
      {"20231114_221320.", 0},
      {"20231114_221320.5a", 0},
      {"20231114_22 320", 0},
      {"2023 114_221320", 0},
      {"19691231_235959", 0},  // before 1970
      {"00000101_000000", 0},
      {"2023-11-14_22:13:20", 0},
  };
  // The quotes around the text make the empty row and stray blanks visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(isoStringToTimestamp(c.text), c.expected) << '"' << c.text << '"';
}

// The file name holds local time but is read back as UTC, so the result differs from the original
// by exactly the zone's offset. For kSample in kCet the name is 20231114_231320, which reads as
// 1700003600 seconds, 3600 more than the original.
TEST_F(TimeStampTexts, FileNameFormReadsBackAsWallClockTime) {
  const int64_t cetSummer = 7200, cetWinter = 3600;
  struct Case {
    uint64_t timestamp;
    const char* zone;
    int64_t offset;
  } cases[] = {
      {kSample, "UTC0", 0},
      {kSample, kCet, cetWinter},
      {micros(2024, 7, 1, 12, 0, 0, 1), kCet, cetSummer},
      {micros(2050, 7, 1, 12, 0, 0, 999999), kCet, cetSummer},
      {micros(2150, 1, 1, 0, 0, 0), kCet, cetWinter},
      {micros(2024, 7, 1, 12, 0, 0), "<-03>3", -10800},
  };
  for (const auto& c : cases) {
    // The name has no fraction, so the microseconds of the original are added back; otherwise they
    // would show up in the difference.
    const uint64_t wallClock =
        isoStringToTimestamp(timestampToFileNameString(c.timestamp, false, c.zone)) + c.timestamp % 1000000;
    // For a zone behind UTC the unsigned subtraction wraps around. The cast to a signed type turns
    // that back into the negative offset, -10800 seconds for the last row.
    EXPECT_EQ(static_cast<int64_t>(wallClock - c.timestamp), c.offset * 1000000) << c.timestamp << " " << c.zone;
  }
}

// The stream is given settings that would each spoil a date if the writer used them, and they must
// still be in place afterwards.
TEST(WriteDateTime, LeavesTheStreamAsItWas) {
  // With this facet a plain insertion of 2023 would come out as 2.023.
  struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::ostringstream os;
  // The locale takes ownership of the facet and deletes it with its last copy, so there is no
  // delete here.
  os.imbue(std::locale(std::locale::classic(), new Grouping));
  // Left in force, these would print the year 2023 as 7e7 and pad the day 4 as "4*".
  os << std::hex << std::setfill('*') << std::left;
  const auto flags = os.flags();
  std::tm t = testsupport::civilTm(2023, 11, 4, 2, 3, 9);
  writeDateTime(os, t) << "|";
  // tm_year counts from 1900, so the year 99 is a negative value here. It must still be padded to
  // four digits.
  t.tm_year = 99 - 1900;
  writeDateTime(os, t);
  EXPECT_EQ(os.str(), "2023-11-04 02:03:09|0099-11-04 02:03:09");
  EXPECT_EQ(os.flags(), flags);
  EXPECT_EQ(os.fill(), '*');
}

TEST(FormatTime, ClassicLocaleAndLengthLimit) {
  std::tm t = testsupport::civilTm(2019, 3, 7, 15, 0, 0);
  // The weekday name is taken from this field and not worked out from the date; 4 is Thursday.
  t.tm_wday = 4;
  EXPECT_EQ(formatTime(t, "%Y-%m-%d_%A"), "2019-03-07_Thursday");
  EXPECT_EQ(formatTime(t, "%a %b %I %p"), "Thu Mar 03 PM");
  // The longest result that fits is 255 characters. One more gives an empty string and not a
  // shortened one, which a caller cannot tell from the result of an empty format.
  EXPECT_EQ(formatTime(t, std::string(255, 'x')), std::string(255, 'x'));
  EXPECT_EQ(formatTime(t, std::string(256, 'x')), "");
  EXPECT_EQ(formatTime(t, ""), "");
}

TEST_F(TimeStampTexts, CurrentTimeComesFromTheSystemClock) {
  // The clock must be declared before the object that installs it: locals are destroyed in reverse
  // order, so the installed clock outlives its use.
  testsupport::FixedSystemClock fixed{std::chrono::system_clock::time_point(std::chrono::microseconds(kSample))};
  platform::ScopedClock scoped(fixed);
  EXPECT_EQ(currentUtcDateTimeString(), "2023-11-14 22:13:20");
  EXPECT_EQ(currentLocalTimeString(), "Tue Nov 14 22:13:20 2023");
  // For the log text 0 means the current time and not 1970. The current time is taken in whole
  // milliseconds, so .123456 becomes 123000.
  EXPECT_EQ(timestampToLogString(0), "2023-11-14 22:13:20,123000");
  time_t stored = 0;
  // Like time() of the C library, the value is both returned and stored through the pointer.
  EXPECT_EQ(currentTime(&stored), 1700000000);
  EXPECT_EQ(stored, 1700000000);
  // A change of the host's zone in a running process must reach the local text at once and leave
  // the UTC one as it was.
  setHostZone(kCet);
  EXPECT_EQ(currentLocalTimeString(), "Tue Nov 14 23:13:20 2023");
  EXPECT_EQ(currentUtcDateTimeString(), "2023-11-14 22:13:20");
}

// On success the functions return the address of the caller's own structure, on failure null, so
// the result has to be checked before the fields are used.
TEST(SafeTimeConversions, ReportWhatTheCLibraryCannotConvert) {
  std::tm t{};
  EXPECT_EQ(safeGmTime(0, t), &t);
  EXPECT_EQ(t.tm_year, 70);
  EXPECT_EQ(safeUtcTime(static_cast<time_t>(4102444800), t), &t);  // 2100-01-01
  EXPECT_EQ(t.tm_year, 200);
  // The year of the largest 64-bit time_t lies in the hundreds of billions and does not fit into
  // the int tm_year.
  EXPECT_EQ(safeGmTime(std::numeric_limits<time_t>::max(), t), nullptr);
  EXPECT_EQ(safeLocalTime(std::numeric_limits<time_t>::max(), t), nullptr);
}

}  // namespace

}  // namespace TimeStampTextsTest

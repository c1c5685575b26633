/*
 * Checks the folder names that OutputNamingSettings builds: a day folder from a time stamp in
 * microseconds, a time zone and an optional logger name, and an archive path from the pieces of a
 * file name. Two of the tests run tables of inputs and expected texts. The zone is passed to the
 * constructor, so results do not hang on the host's zone. Unfit text is handled in two ways: day
 * folders replace the characters, archive paths come back empty.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "common/OutputNamingSettings.h"

namespace OutputNamingSettingsTest {
namespace {

// 2019-03-07 23:30:00 UTC, a Thursday; already Friday in UTC+1.
constexpr uint64_t kThursdayLate = 1552001400ull * 1000000ull + 123456;
// A POSIX zone rule, whose sign is reversed: CET-1 lies one hour ahead of UTC. Summer time runs
// from the last Sunday of March to the last Sunday of October, so on 7 March 23:30 UTC is 00:30 on
// the 8th.
const char* const kCet = "CET-1CEST,M3.5.0,M10.5.0/3";

OutputNamingOptions options(bool subDirs, bool withName, bool altActive, const std::string& alt,
                            DayNameLanguage language = DayNameLanguage::English) {
  OutputNamingOptions o;
  o.convertedFilesInSubDirs = subDirs;
  o.subfolderWithLoggerName = withName;
  o.alternativeLoggerNameActive = altActive;
  o.alternativeLoggerName = alt;
  o.language = language;
  return o;
}

TEST(OutputNamingSettings, DayFolderNames) {
  // Switching sub-folders off overrides the other options and gives an empty string. The
  // alternative name replaces the logger name only when it is active and not empty, and with no
  // name left the joining "_" goes too. Unfit bytes turn into "_" one for one, so a line feed and
  // an escape give "__", while dots stay: "../..\x" becomes ".._.._x".
  const struct {
    const char* what;
    OutputNamingOptions options;
    const char* logger;
    const char* zone;
    const char* expected;
  } cases[] = {
      {"sub-folders off", options(false, true, true, "alt"), "lg", "UTC0", ""},
      {"plain UTC day", options(true, false, false, ""), "lg", "UTC0", "2019-03-07_Thursday/"},
      {"local day of UTC+1", options(true, false, false, ""), "lg", kCet, "2019-03-08_Friday/"},
      {"logger name", options(true, true, false, "alt"), "lg", "UTC0", "2019-03-07_Thursday_lg/"},
      {"alternative name", options(true, true, true, "alt"), "lg", "UTC0", "2019-03-07_Thursday_alt/"},
      {"empty alternative keeps the name", options(true, true, true, ""), "lg", "UTC0", "2019-03-07_Thursday_lg/"},
      {"both names empty", options(true, true, true, ""), "", "UTC0", "2019-03-07_Thursday/"},
      {"German", options(true, false, false, "", DayNameLanguage::German), "", "UTC0", "2019-03-07_Donnerstag/"},
      // A name from a logger stays one folder: it cannot climb out of the output folder.
      {"separators in the name", options(true, true, false, ""), "../..\\x", "UTC0", "2019-03-07_Thursday_.._.._x/"},
      // Control characters and bytes that are no UTF-8 never reach a folder name.
      {"a line feed and an escape in the name", options(true, true, false, ""), "car\n\x1b[31m", "UTC0",
       "2019-03-07_Thursday_car__[31m/"},
      {"an alternative name that is no UTF-8", options(true, true, true, "bench\xff\xc3"), "lg", "UTC0",
       "2019-03-07_Thursday_bench__/"},
  };
  for (const auto& c : cases) {
    const OutputNamingSettings naming(c.options, c.logger, c.zone);
    EXPECT_EQ(naming.getDayFolderName(kThursdayLate), c.expected) << c.what;
  }
}

TEST(OutputNamingSettings, WeekdayNamesDoNotDependOnTheProcessLocale) {
  // The host's locale is whatever it is (usually "C"); German names come from our own table.
  const std::string before = std::setlocale(LC_TIME, nullptr);
  // The text behind setlocale's result may be overwritten by this call, so the old name was first
  // copied into a string for the restore below.
  std::setlocale(LC_TIME, "C");
  const OutputNamingSettings german(options(true, false, false, "", DayNameLanguage::German), "", "UTC0");
  const OutputNamingSettings english(options(true, false, false, ""), "", "UTC0");
  const uint64_t sundayNoon = 1552219200ull * 1000000ull;  // 2019-03-10 12:00 UTC
  EXPECT_EQ(german.getDayFolderName(sundayNoon), "2019-03-10_Sonntag/");
  EXPECT_EQ(english.getDayFolderName(sundayNoon), "2019-03-10_Sunday/");
  std::setlocale(LC_TIME, before.c_str());
  const char* const german7[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  // Days count from Sunday as 0, like tm_wday.
  for (int d = 0; d < 7; ++d) EXPECT_EQ(OutputNamingSettings::weekdayName(d, DayNameLanguage::German), german7[d]);
  // The last valid day is 6; 7 yields an empty name.
  EXPECT_EQ(OutputNamingSettings::weekdayName(7, DayNameLanguage::English), "");
}

TEST(OutputNamingSettings, ArchiveFolderPaths) {
  // "lg" appears in none of the expected paths, because the file name supplies the leading folder.
  const OutputNamingSettings naming(OutputNamingOptions{}, "lg", "UTC0");
  // The leading folder is the text before the first "_". The date is the eight characters from the
  // first digit after "Block-", and at least nine characters must follow from there. The first row
  // gives LOG01, 2019, 03 and 07. Of the folder argument, the part behind the second-last
  // separator is kept, or behind the first one when fromFirstSlash is set: "out/conv/day/" gives
  // "day/" or "conv/day/". With too few separators the whole argument stays, as for "day".
  const struct {
    const char* file;
    const char* folder;
    bool fromFirstSlash;
    const char* expected;
  } cases[] = {
      {"LOG01_Block-20190307_x.qdt", "out/conv/day/", false, "LOG01/2019/03_Maerz/07/day/"},
      {"LOG01_Block-20190307_x.qdt", "out\\conv\\day\\", false, "LOG01/2019/03_Maerz/07/day\\"},
      {"LOG01_Block-20190307_x.qdt", "out/conv/day", false, "LOG01/2019/03_Maerz/07/conv/day"},
      {"LOG01_Block-20190307_x.qdt", "out/conv/day/", true, "LOG01/2019/03_Maerz/07/conv/day/"},
      {"LOG01_Block-20191207_x.qdt", "day", false, "LOG01/2019/12_Dezember/07/day"},
      {"LOG01_Block-x2019130799", "f/", false, "LOG01/2019/13_/07/f/"},  // no such month: empty name
      {"LOG01_Block-201903071", "f/", false, "LOG01/2019/03_Maerz/07/f/"},   // exactly nine from the digit
      {"LOG01_Block-20190307", "f/", false, ""},                          // eight are too few
      {"LOG01_File-20190307_x.qdt", "f/", false, ""},                     // no "Block"
      {"LOG01Block-20190307_x.qdt", "f/", false, "LOG01Block-20190307/2019/03_Maerz/07/f/"},  // "_" after the date
      {"LOG01_Block20190307_x.qdt", "f/", false, ""},                     // no "-" after "Block"
      {"LOG01_Block-abc", "f/", false, ""},                               // no digit after it
      // Pieces of an outside name that would leave the target folder are refused.
      {"_Block-20190307_x.qdt", "f/", false, ""},
      {"../_Block-20190307_x.qdt", "f/", false, ""},
      {"a/b_Block-20190307_x.qdt", "f/", false, ""},
      {"LOG_Block-2/../07_x.qdt", "f/", false, ""},
      {"LOG_Block-201..._x.qdt", "f/", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(naming.getArchiveFolderPath(c.file, c.folder, c.fromFirstSlash), c.expected) << c.file << " " << c.folder;
}

}  // namespace
}  // namespace OutputNamingSettingsTest

// The sentence model the GPS writers share: taking a sentence apart, its completeness, satellite
// time, coordinates, numbers, the rebuilt sentence with its checksum, XML escaping.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "formats/gps/GPSBaseFile.h"
#include "messages/inputs/GPSTraceMessage.h"

namespace GPSBaseFileTest {

namespace {

using Sentence = GPSBaseFile::NmeaSentence;

// The checksum field keeps whatever follows the star, so the bare line feed here comes back as
// "52\n", while cases ending in a carriage return and line feed give both characters.
const std::string kRmc = "$GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A*52\n";

TEST(GpsSentence, TakesTheFirstSentenceApart) {
  struct Case {
    const char* name;
    std::string text;
    // Completeness depends on the number of fields for the sentence type: RMC needs 12 and GGA 14,
    // while GSV is complete with three. The checksum plays no part in it: "$PGRMF,1,2*00" counts
    // as complete although its text sums to 4D.
    bool complete;
    std::string talker, type;
    std::vector<std::string> fields;
    std::string checksum;
  };
  const std::vector<std::string> rmcFields = {"081500.00", "A", "4807.038", "N", "01131.000", "E",
                                              "22.4",      "84.4", "050319", "", "",         "A"};
  // The 11 fields left after dropping the mode, one short of a complete RMC.
  const std::vector<std::string> withoutMode(rmcFields.begin(), rmcFields.end() - 1);
  const Case cases[] = {
      {"RMC of the 2.3 form with its mode field", kRmc, true, "GP", "RMC", rmcFields, "52\n"},
      {"RMC of the older form without the mode field",
       "$GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,*6D\r\n", false, "GP", "RMC", withoutMode,
       "6D\r\n"},
      {"RMC followed by a second sentence in the same text",
       "$GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A,$GPGGA,1*52\n", false, "GP", "RMC",
       [&] {
         auto f = rmcFields;
         // The comma between the two sentences splits like any other, so the second header becomes
         // an ordinary field. That makes 14 fields instead of 12, and the sentence is incomplete.
         f.push_back("$GPGGA");
         f.push_back("1");
         return f;
       }(),
       "52\n"},
      {"GGA with its 14 fields, the last one empty", "$GPGGA,081500.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", true,
       "GP", "GGA", {"081500.00", "4807.038", "N", "01131.000", "E", "1", "08", "0.9", "545.4", "M", "46.9", "M", "", ""},
       "47\r\n"},
      {"GGA with 13 fields", "$GPGGA,081500.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,*47\r\n", false, "GP",
       "GGA", {"081500.00", "4807.038", "N", "01131.000", "E", "1", "08", "0.9", "545.4", "M", "46.9", "M", ""},
       "47\r\n"},
      {"GSV with any number of fields", "$GPGSV,1,1,01*70\n", true, "GP", "GSV", {"1", "1", "01"}, "70\n"},
      {"a proprietary sentence keeps its talker and type", "$PGRMF,1,2*00\n", true, "PG", "RMF", {"1", "2"}, "00\n"},
      {"a header of five characters has no talker and type", "$GPAB,1*00\n", true, "", "", {"1"}, "00\n"},
      {"a star in last place cuts nothing", "$GPGSV,1,2*", true, "GP", "GSV", {"1", "2*"}, ""},
      {"without a checksum the line end is no part of the last field", "$GPGLL,4807.038,N,01131.000,E,081500,A\r\n",
       true, "GP", "GLL", {"4807.038", "N", "01131.000", "E", "081500", "A"}, ""},
      {"a record without sentence text", "", false, "", "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sentence sentence;
    // A value from an earlier parse must not survive. The case with empty text shows it best,
    // since it has no fields of its own to overwrite this one.
    sentence.fields = {"left over"};
    // The result tells only whether the sentence is complete. The parts are compared below in
    // either case, because an incomplete sentence is still taken apart.
    EXPECT_EQ(GPSBaseFile::parseSentenceText(c.text, sentence), c.complete);
    EXPECT_EQ(sentence.talker, c.talker);
    EXPECT_EQ(sentence.type, c.type);
    EXPECT_EQ(sentence.fields, c.fields);
    EXPECT_EQ(sentence.checksum, c.checksum);
  }
}

TEST(GpsSentence, ReadsTheRecordsFirstSentenceWithItsSystemRewritten) {
  // A combined-system receiver: the record keeps its sentences under the GPS talker.
  GPSTraceMessage message(1, "$GNRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A*4C\r\n");
  // GGA is added after RMC and still comes out first below, so the order of adding does not decide
  // which sentence is read.
  message.addSentence("$GNGGA,081500.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*59\r\n");
  Sentence sentence;
  // "$GPGGA" is the smaller code.
  EXPECT_TRUE(GPSBaseFile::parseSentence(message, sentence));
  EXPECT_EQ(sentence.code(), "$GPGGA");
  // Index 8 counts from the field after the header: the time is 0 and the altitude 545.4 is 8. A
  // sentence parsed too short makes at() throw instead of reading past the end.
  EXPECT_EQ(sentence.fields.at(8), "545.4");
}

// Date and time to the resolution of the fix: the fraction of the time field is kept, and its
// digits tell the resolution.
TEST(GpsSentence, SatelliteTimeComesFromTheSentencesDateAndTime) {
  struct Case {
    const char* name;
    std::string text;
    // Microseconds since 1970 in UTC, or 0 when the sentence gives no usable date and time. 050319
    // with 123456.78 is 5 March 2019, 12:34:56, so 1551789296 s plus 780000 µs.
    uint64_t expected;
    // Digits of the fraction that count, at most 6. Of .1234567 the first six remain and the
    // seventh is cut, not rounded: 123456, not 123457.
    unsigned digits;
  };
  const Case cases[] = {
      {"RMC date and time with its fraction", "$GPRMC,123456.78,A,4807.038,N,01131.000,E,0,0,050319,,,A*00\n",
       1551789296780000ULL, 2},
      {"RMC time in milliseconds", "$GPRMC,123456.125,A,4807.038,N,01131.000,E,0,0,050319,,,A*00\n",
       1551789296125000ULL, 3},
      {"digits beyond the microsecond are dropped", "$GPRMC,123456.1234567,A,4807.038,N,01131.000,E,0,0,050319,,,A*00\n",
       1551789296123456ULL, 6},
      {"RMC date of four characters", "$GPRMC,123456.00,A,4807.038,N,01131.000,E,0,0,0503,,,A*00\n", 0, 0},
      {"RMC with an impossible date", "$GPRMC,123456.00,A,4807.038,N,01131.000,E,0,0,310219,,,A*00\n", 0, 0},
      {"RMC with a time that is no time", "$GPRMC,12:34,A,4807.038,N,01131.000,E,0,0,050319,,,A*00\n", 0, 0},
      {"RMC with a fraction that is no number", "$GPRMC,123456.7x,A,4807.038,N,01131.000,E,0,0,050319,,,A*00\n", 0, 0},
      {"GGA has no date", "$GPGGA,123456.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00\n", 0, 0},
      {"RMF: date in field 2, time in field 3, always in the 2000s",
       "$PGRMF,1,2,311299,235959,5,4807.038,N,01131.000,E,A,2*00\n", 4102444799000000ULL, 0},
      {"RMI: date in field 4, time in field 5", "$PGRMI,1,N,2,E,010100,000000*00\n", 946684800000000ULL, 0},
      {"RMI without its time field", "$PGRMI,1,N,2,E,010100*00\n", 0, 0},
      {"GSV is not in the table", "$GPGSV,1,1,01*00\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sentence sentence;
    // The result is left unchecked because the time is looked up in whatever fields the sentence
    // has, complete or not.
    GPSBaseFile::parseSentenceText(c.text, sentence);
    // A number no case expects, so a call that leaves the digits unset fails even where 0 is
    // right.
    unsigned digits = 99;
    EXPECT_EQ(GPSBaseFile::getSatelliteTime(sentence, &digits), c.expected);
    // Without a satellite time the digits have no meaning, and no case relies on them.
    if (c.expected != 0) {
      EXPECT_EQ(digits, c.digits);
    }
  }
  // A sentence without date still has its time of day.
  Sentence gga;
  GPSBaseFile::parseSentenceText("$GPGGA,235959.5,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00\n", gga);
  uint64_t timeOfDay = 0;
  unsigned digits = 0;
  ASSERT_TRUE(GPSBaseFile::getTimeOfDay(gga, timeOfDay, digits));
  // 23:59:59.5 is 86399 s and 500000 µs after midnight.
  EXPECT_EQ(timeOfDay, 86399500000ULL);
  EXPECT_EQ(digits, 1u);
}

TEST(GpsSentence, CoordinatesAreSignedDecimalDegrees) {
  struct Case {
    const char* name;
    bool latitude;
    std::string field, hemisphere;
    double expected;
  };
  // Latitude has two digits of degrees and longitude three; the rest is minutes. 4807.038 is 48 +
  // 7.038 / 60 = 48.1173, and 01131.000 is 11 + 31 / 60. A field with nothing after its degrees
  // gives 0, but "011xx" gives 11, its unreadable minutes counting as 0.
  const Case cases[] = {
      {"north", true, "4807.038", "N", 48.1173},
      {"south", true, "4807.038", "S", -48.1173},
      {"south in lower case", true, "4807.038", "s", -48.1173},
      {"decimal comma", true, "4807,038", "N", 48.1173},
      {"latitude of two characters", true, "48", "N", 0},
      {"east", false, "01131.000", "E", 11.5 + 1.0 / 60},
      {"west", false, "01131.000", "W", -(11.5 + 1.0 / 60)},
      {"west in lower case", false, "12330.000", "w", -123.5},
      {"longitude of three characters", false, "011", "E", 0},
      {"degrees without minutes", false, "011xx", "E", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double value = c.latitude ? GPSBaseFile::toLatitude(c.field, c.hemisphere)
                                    : GPSBaseFile::toLongitude(c.field, c.hemisphere);
    EXPECT_NEAR(value, c.expected, 1e-12);
  }
}

TEST(GpsSentence, NumbersTakeEitherSeparatorInAnyHostLocale) {
  struct Case {
    const char* text;
    double expected;
  };
  // Leading space, a plus sign and trailing text such as "kn" are accepted. Text without a number,
  // infinities, NaN and values too large for a double, such as 1e999, all give 0.
  const Case cases[] = {{"07,038", 7.038}, {"07.038", 7.038}, {" +2.5kn", 2.5}, {"-0,5", -0.5}, {"abc", 0},
                        {"", 0},           {"inf", 0},        {"nan", 0},       {"1e999", 0},   {"+-1", 0}};
  // A host that set a locale with a decimal comma changes nothing.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // setlocale returns null when the system lacks this locale and then changes nothing. The cases
  // still run under the old locale, and the trace names de_DE only when it is in force.
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (german ? " under de_DE" : ""));
    EXPECT_DOUBLE_EQ(GPSBaseFile::parseNumber(c.text), c.expected);
  }
  // The locale belongs to the whole process, so later tests would inherit it. The checks above do
  // not end the test when they fail, so this line is still reached.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(GpsSentence, RebuiltSentenceCarriesTheChecksumOfItsText) {
  struct Case {
    const char* name;
    Sentence sentence;
    std::string expected;
  };
  // The checksum is the XOR of the characters between the dollar sign and the star, as two
  // upper-case hex digits: "GPAB,1" gives 09. What the sentence held as its checksum, "ignored" or
  // "52\n", is not used, and the line always ends in carriage return and line feed.
  const Case cases[] = {
      {"fields with an empty one", {"GP", "GGA", {"1", "", "3"}, "ignored"}, "$GPGGA,1,,3*78\r\n"},
      {"the rewritten RMC of a logger time",
       {"GP",
        "RMC",
        {"081502.345", "A", "4807.038", "N", "01131.000", "E", "22.4", "84.4", "050319", "", "", "A"},
        "52\n"},
       "$GPRMC,081502.345,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A*62\r\n"},
      {"a checksum below 0x10 keeps its leading zero", {"GP", "AB", {"1"}, ""}, "$GPAB,1*09\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GPSBaseFile::buildSentence(c.sentence), c.expected);
  }
}

TEST(GpsSentence, XmlTextIsEscapedOrRefused) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
    std::string expected;
  };
  // Two texts need care when edited. The literal after \x01 is split because the hex escape would
  // otherwise take in the "b", and the NUL case passes its length because the string would
  // otherwise end at the NUL.
  const Case cases[] = {
      {"plain", "545.4", true, "545.4"},
      {"markup characters", "<a href=\"x\">&'</a>", true, "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;"},
      {"end of a CDATA section", "]]>", true, "]]&gt;"},
      {"white space as references", "a\tb\r\nc", true, "a&#9;b&#13;&#10;c"},
      {"UTF-8 letters", "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x9A\x97", true, "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x9A\x97"},
      {"a control character", std::string("a\x01" "b"), false, ""},
      {"a NUL", std::string("a\0b", 3), false, ""},
      {"a Latin-1 byte", "M\xFCller", false, ""},
      {"a cut sequence", "\xE2\x82", false, ""},
      {"an overlong slash", "\xC0\xAF", false, ""},
      {"a surrogate", "\xED\xA0\x80", false, ""},
      {"U+FFFF", "\xEF\xBF\xBF", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Text already in the output shows that the function appends. For refused input the expected
    // addition is empty, so not even the valid "a" before a control character may remain.
    std::string out = "<x>";
    EXPECT_EQ(GPSBaseFile::appendXmlText(out, c.text), c.accepted);
    EXPECT_EQ(out, "<x>" + c.expected);
  }
}

// Exposes the indentation of the base.
struct IndentedWriter : GPSBaseFile {
  const std::string& indent() const { return indentText_; }
};

TEST(GpsSentence, IndentationIsTabsAndNeverNegative) {
  IndentedWriter writer;
  writer.increaseIndent();
  writer.increaseIndent();
  EXPECT_EQ(writer.indent(), "\t\t");
  writer.decreaseIndent();
  writer.decreaseIndent();
  // One decrease more than there were increases; the text stays empty.
  writer.decreaseIndent();
  EXPECT_EQ(writer.indent(), "");
  // The surplus decrease is not remembered: one increase gives one tab at once.
  writer.increaseIndent();
  EXPECT_EQ(writer.indent(), "\t");
}

TEST(GpsSentence, SettingsOfTheWriterManagerArriveWhole) {
  // A local subclass, since the settings are read from members of the base.
  struct Writer : GPSBaseFile {
    std::string seen() const {
      return std::string(useSatelliteTime_ ? "satellite" : "logger") + "|" + loggerName_ + "|" + testDriver_;
    }
  } writer;
  EXPECT_EQ(writer.seen(), "satellite||");
  // The settings are passed through the interface, not through the writer's own type.
  ostrelin::IGpsWriterSettings& target = writer;
  // The driver comes before the logger here, but seen() prints the logger first, so swapped names
  // would show.
  target.setGpsWriterSettings({false, "Tester", "Logger 7"});
  EXPECT_EQ(writer.seen(), "logger|Logger 7|Tester");
}

}  // namespace

}  // namespace GPSBaseFileTest

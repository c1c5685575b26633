// The NMEA writer: sentences as recorded or with the logger's time, their checksums, the records
// it reports, and its files read back by gpsbabel.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GpsTestSupport.h"
#include "common/TimeStampTexts.h"
#include "formats/gps/NMEAFile.h"
#include "formats/text/WriterTestSupport.h"
#include "support/TempDir.h"

namespace NMEAFileTest {

namespace {

using gpstest::gps;
using gpstest::kMorning;
using gpstest::kSecond;
using gpstest::sentence;
using testsupport::TempDir;
using Records = std::vector<std::shared_ptr<MessageBase>>;

// 2019-03-05 08:15:02.345678 UTC.
constexpr uint64_t kLoggerTime = kMorning + 2 * kSecond + 345678;

struct Written {
  std::string content;
  std::vector<std::string> events;
};

Written written(NMEAFile& writer, const TempDir& dir, const Records& records) {
  writertest::Events heard;
  writer.addListener(&heard);
  Written out;
  out.content = writertest::writtenFile(writer, dir.file("track.nmea"), records,
                                        [](NMEAFile& w, const auto& m) { w.write(*m); });
  // heard is a local of this function while the writer lives on in the caller, so it has to be
  // taken off before the return; otherwise the writer would keep the address of a dead object.
  writer.removeListener(&heard);
  out.events = heard.seen;
  return out;
}

// No settings are made here, so this also pins that a new writer starts with the times as
// recorded. The texts mix "\n" and "\r\n" ends and one has no checksum; the expected file is their
// plain concatenation, so a repair of any line would show.
TEST(NmeaFile, SatelliteTimeWritesEachSentenceAsRecorded) {
  const std::vector<std::string> texts = {
      sentence("GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A", "\n"),
      sentence("GPGGA,081500.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
      sentence("GPGSV,1,1,01,02,03,04,05", "\r\n"),
      // Not complete, but nothing is rebuilt: written as well.
      sentence("GPRMC,081501.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,"),
      "$GPGLL,4807.038,N,01131.000,E,081502.00,A,A\r\n",  // recorded without checksum
      sentence("PGRMF,1,2,050319,081503,5,4807.038,N,01131.000,E,A,2,22,84,3", "\n")};
  Records records;
  std::string expected;
  for (size_t i = 0; i < texts.size(); ++i) {
    records.push_back(gps(kMorning + i * kSecond, texts[i]));
    expected += texts[i];
  }
  TempDir dir;
  NMEAFile writer;
  const Written out = written(writer, dir, records);
  EXPECT_EQ(out.content, expected);
  EXPECT_EQ(out.events, std::vector<std::string>{});
  EXPECT_EQ(writer.getFirstTimeStamp(), kMorning);
  EXPECT_EQ(writer.getLastTimeStamp(), kMorning + 5 * kSecond);
}

// The records come at 08:15:02.345678 and the expected field is 081502.345: the microseconds are
// cut, not rounded up to .346. The position and the other fields have to come through unchanged.
TEST(NmeaFile, LoggerTimeReplacesDateAndTimeFields) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // A rewritten sentence ends in "\r\n" even where the record had "\n", as the RMC case shows; the
  // GSV, which has no time to replace, keeps its "\n". The RMC result is spelled out with checksum
  // 62, so that case does not depend on the helper that computes the others.
  const Case cases[] = {
      {"RMC: date and time",
       sentence("GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,040319,,,A", "\n"),
       "$GPRMC,081502.345,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A*62\r\n"},
      {"GGA: time only, its empty last field kept",
       sentence("GPGGA,081500.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
       sentence("GPGGA,081502.345,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")},
      {"GLL: time in field 4", sentence("GPGLL,4807.038,N,01131.000,E,081500.00,A,A"),
       sentence("GPGLL,4807.038,N,01131.000,E,081502.345,A,A")},
      {"GLL recorded without checksum gets one", "$GPGLL,4807.038,N,01131.000,E,081500.00,A,A\n",
       sentence("GPGLL,4807.038,N,01131.000,E,081502.345,A,A")},
      {"RMF: date in field 2, time in field 3",
       sentence("PGRMF,1,2,040319,081500,5,4807.038,N,01131.000,E,A,2,22,84,3"),
       sentence("PGRMF,1,2,050319,081502.345,5,4807.038,N,01131.000,E,A,2,22,84,3")},
      {"RMI: date in field 4, time in field 5, though it has no position",
       sentence("PGRMI,4807.038,N,01131.000,E,040319,081500"),
       sentence("PGRMI,4807.038,N,01131.000,E,050319,081502.345")},
      {"RMI cut before its time: the date alone", sentence("PGRMI,4807.038,N,01131.000,E,040319"),
       sentence("PGRMI,4807.038,N,01131.000,E,050319")},
      {"GSV is copied", sentence("GPGSV,1,1,01,02,03,04,05", "\n"), sentence("GPGSV,1,1,01,02,03,04,05", "\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    NMEAFile writer;
    // false in the first member selects the logger's time. The writer is new for each case, so
    // events and time stamps don't carry over.
    writer.setGpsWriterSettings({false, "", ""});
    const Written out = written(writer, dir, {gps(kLoggerTime, c.text)});
    EXPECT_EQ(out.content, c.expected);
    EXPECT_EQ(out.events, std::vector<std::string>{});
    EXPECT_EQ(writer.getLastTimeStamp(), kLoggerTime);
  }
}

TEST(NmeaFile, SentencesOfOtherSystemsGetTheChecksumOfTheirTextAsWritten) {
  // The record stores them under the GPS talker; the receiver's checksum is that of "GN", "GL".
  struct Case {
    const char* name;
    bool satelliteTime;
    std::string recorded;
    std::string expected;
  };
  // The checksum is the XOR of the characters between "$" and "*", so another talker letter
  // changes it: "L" is 4C and "P" is 50, a difference of 1C, and the recorded 5a of the GLGSV
  // becomes 46 for GPGSV. Copying the recorded digits would leave a checksum that does not fit the
  // written text.
  const Case cases[] = {
      {"combined RMC as recorded", true, sentence("GNRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A", "\n"),
       sentence("GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A", "\n")},
      {"GLONASS satellites as recorded, lower-case digits", true, "$GLGSV,1,1,01,65,40,083,46*5a\r\n",
       sentence("GPGSV,1,1,01,65,40,083,46")},
      {"combined GGA with logger time", false,
       sentence("GNGGA,081500.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
       sentence("GPGGA,081502.345,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    NMEAFile writer;
    writer.setGpsWriterSettings({c.satelliteTime, "", ""});
    const Written out = written(writer, dir, {gps(kLoggerTime, c.recorded)});
    EXPECT_EQ(out.content, c.expected);
    EXPECT_EQ(out.events, std::vector<std::string>{});
  }
}

// A bad record is followed by a good one: the first must raise exactly one event and leave no
// text, and the second must still be written, so a refused record does not end the file.
TEST(NmeaFile, RecordsThatCannotBeWrittenAreReported) {
  const std::string rmc = "GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A";
  struct Case {
    const char* name;
    bool satelliteTime;
    std::string text;
    uint64_t time = kLoggerTime;
  };
  // The older RMC is copied when times stay as recorded, as the first test shows, and refused
  // here, where its date and time would be replaced. In the changed sentence the 52 fits the mode
  // letter "A"; with "D" the XOR is 57.
  const Case cases[] = {
      {"a checksum that fits no talker", true, "$GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A*00\r\n"},
      {"a sentence changed after its checksum", false,
       "$GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,D*52\r\n"},
      {"a checksum of one digit", true, "$GPGSV,1,1,01*7\r\n"},
      {"a checksum followed by more text", true, "$GPGSV,1,1,01*70 \r\n"},
      {"text that is no sentence", true, "GPRMC,081500.00,A\r\n"},
      {"RMC of the older form with logger time", false,
       sentence("GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,")},
      {"GGA with a second sentence in the record, with logger time", false,
       "$GPGGA,081500.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,$GPGSV,1,1,01,2\r\n"},
      {"a record time without calendar date, with logger time", false,
       sentence("GPGGA,081500.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), MAX_TIME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    NMEAFile writer;
    writer.setGpsWriterSettings({c.satelliteTime, "", ""});
    const Written out = written(writer, dir, {gps(c.time, c.text), gps(kLoggerTime + kSecond, sentence(rmc))});
    // The one record is left out; the first time stamp is still its own.
    EXPECT_EQ(out.events, std::vector<std::string>{"invalid NMEA"});
    EXPECT_EQ(std::count(out.content.begin(), out.content.end(), '\n'), 1);
    const std::string time = c.satelliteTime ? "081500.00" : "081503.345";
    // "$GPRMC," has seven characters and the comma after the time makes eight: with 081500.00 the
    // first 17 characters are compared. substr from 0 is valid on empty content too, so a missing
    // line fails the check instead of throwing.
    EXPECT_EQ(out.content.substr(0, 8 + time.size()), "$GPRMC," + time + ",");
    // Time stamps follow the order of the records, not their size: in the MAX_TIME case the first
    // is later than the last.
    EXPECT_EQ(writer.getFirstTimeStamp(), c.time);
    EXPECT_EQ(writer.getLastTimeStamp(), kLoggerTime + kSecond);
  }
}

TEST(NmeaFile, NoRecordGivesAnEmptyFile) {
  TempDir dir;
  NMEAFile writer;
  ASSERT_TRUE(writer.open(dir.file("none.nmea")));
  EXPECT_FALSE(writer.hasData());
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("none.nmea")), "");
}

// A seeded drive as a combined receiver sends it, a GGA and an RMC per second (GGA first) with
// satellite views in between, in all four quarters of the globe; the logger's clock runs a
// quarter second ahead.
struct Drive {
  explicit Drive(uint32_t seed) {
    // mt19937 gives the same sequence for a seed on every platform, which the standard
    // distributions don't promise, so plain remainders keep the drive repeatable. Adding or moving
    // a draw changes the values after it.
    std::mt19937 rng(seed);
    for (int i = 0; i < 150; ++i) {
      const unsigned latDeg = rng() % 90, lonDeg = rng() % 180;
      // Minutes in ten-thousandths: 123456 prints as 12.3456 and the largest, 599999, as 59.9999,
      // so the degrees never need a carry.
      const unsigned latMin = rng() % 600000, lonMin = rng() % 600000;
      const char ns = rng() % 2 ? 'N' : 'S', ew = rng() % 2 ? 'E' : 'W';
      const std::string talker = rng() % 3 == 0 ? "GN" : "GP";
      char c[64];
      std::snprintf(c, sizeof(c), "%02u%02u.%04u,%c,%03u%02u.%04u,%c", latDeg, latMin / 10000, latMin % 10000, ns,
                    lonDeg, lonMin / 10000, lonMin % 10000, ew);
      const std::string coordinates = c;
      char clock[16];
      std::snprintf(clock, sizeof(clock), "08%02d%02d", 15 + i / 60, i % 60);
      // The clock text has whole seconds and the record time is 0.25 s later, which is the ".250"
      // expected when the logger's time is written.
      const uint64_t t = kMorning + static_cast<uint64_t>(i) * kSecond + kSecond / 4;
      records.push_back(gps(t, sentence(talker + "GGA," + clock + ".00," + coordinates + ",1,07,1.2,312.0,M,47.0,M,,")));
      records.push_back(gps(t, sentence(talker + "RMC," + clock + ".00,A," + coordinates + ",12.5,270.0,050319,,,A")));
      if (i % 5 == 0) records.push_back(gps(t, sentence(talker + "GSV,1,1,01,02,03,04,05")));
      // Inserting at 4 before 2 keeps the positions valid: 081729 becomes 0817:29, then 08:17:29.
      const std::string when = "2019-03-05T" + std::string(clock).insert(4, ":").insert(2, ":");
      // One point stands for both the GGA and the RMC of a second, since gpsbabel is expected to
      // join them. Zero padding fixes the widths: the latitude is characters 0 to 8, the longitude
      // 12 to 21.
      points.push_back({gpstest::degrees(coordinates.substr(0, 9), 2, ns),
                        gpstest::degrees(coordinates.substr(12, 10), 3, ew), when});
    }
  }

  Records records;
  std::vector<gpstest::Point> points;  // times without the "Z"
};

TEST(NmeaFile, GpsbabelReadsThePointsBack) {
  ASSERT_TRUE(testsupport::haveProgram("gpsbabel")) << "gpsbabel is not installed (scripts/setup.sh)";
  constexpr uint32_t kSeed = 20190306;
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  const Drive drive(kSeed);
  struct Case {
    bool satelliteTime;
    const char* fraction;  // of the times gpsbabel reads
  };
  // Both passes write the same records. Recorded times are whole seconds, so the point times end
  // in "Z" alone; the logger's quarter second makes that ".250Z".
  for (const Case c : {Case{true, "Z"}, Case{false, ".250Z"}}) {
    SCOPED_TRACE(c.satelliteTime ? "satellite time" : "logger time");
    TempDir dir;
    NMEAFile writer;
    writer.setGpsWriterSettings({c.satelliteTime, "", ""});
    const std::string file = dir.file("drive.nmea");
    writertest::Events events;
    writer.addListener(&events);
    writertest::writtenFile(writer, file, drive.records, [](NMEAFile& w, const auto& m) { w.write(*m); });
    EXPECT_EQ(events.seen, std::vector<std::string>{});
    // A copy, because the suffix is appended in place and the next pass needs the bare times
    // again.
    std::vector<gpstest::Point> expected = drive.points;
    for (gpstest::Point& point : expected) point.time += c.fraction;
    int status = 0;
    std::string complaints;
    const std::vector<gpstest::Point> read = gpstest::readWithGpsbabel(dir, "nmea", file, &status, &complaints);
    EXPECT_EQ(status, 0);
    // Every checksum fits: gpsbabel ignores no sentence.
    EXPECT_EQ(complaints, "");
    gpstest::expectSamePoints(read, expected);
  }
}

}  // namespace

}  // namespace NMEAFileTest

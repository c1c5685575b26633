// The GPX writer: its document, which records become points and which are reported, the
// times of the points, and its files read back by gpsbabel and xmllint.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GpsTestSupport.h"
#include "formats/gps/GPXFile.h"
#include "formats/text/WriterTestSupport.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace GPXFileTest {

namespace {

using gpstest::gps;
using gpstest::kMorning;
using gpstest::kSecond;
using gpstest::sentence;
using testsupport::TempDir;
using Records = std::vector<std::shared_ptr<MessageBase>>;

const std::vector<std::string> kHead = {
    "<?xml version=\"1.0\"?>",
    "<gpx version=\"1.1\"",
    " creator=\"Tavrelo, Harvold Ostrelin GmbH\"",
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
    " xmlns=\"http://www.topografix.com/GPX/1/1\"",
    " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\"",
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">",
    "<metadata><desc>GPX file created from GPS data of the FERROWYN data logger</desc></metadata>"};

const std::string kRmc = "GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,003.1,W,A";
const std::string kGga = "GPGGA,081501.00,4807.039,N,01131.001,E,1,08,0.9,545.4,M,46.9,M,,";

std::vector<std::string> with(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Writes the records into a new file; its lines and what the listener heard.
std::vector<std::string> linesOf(GPXFile& writer, const TempDir& dir, const Records& records,
                                 std::vector<std::string>* events = nullptr) {
  writertest::Events heard;
  writer.addListener(&heard);
  const std::string content = writertest::writtenFile(writer, dir.file("track.gpx"), records,
                                                      [](GPXFile& w, const auto& m) { w.write(*m); });
  writer.removeListener(&heard);
  if (events != nullptr) *events = heard.seen;
  return writertest::linesOf(content);
}

// Elements in the order of the GPX 1.1 schema, speed (in m/s) and course in the track-point
// extension, times to the resolution of the fix: the GGA point a second after the RMC one is
// at its own second, although the logger stamped it 20 ms early.
TEST(GpxFile, DocumentOfTwoPoints) {
  TempDir dir;
  GPXFile writer;
  // The logger's clock runs 2.5 s ahead of the satellites'.
  const Records records = {gps(kMorning + 2500000, sentence(kRmc)), gps(kMorning + 3480000, sentence(kGga))};
  EXPECT_EQ(linesOf(writer, dir, records),
            with(kHead, {"<trk>",
                         "\t<trkseg>",
                         "\t\t<trkpt lat=\"48.1173\" lon=\"11.51666667\">",
                         "\t\t\t<time>2019-03-05T08:15:00.00Z</time>",
                         "\t\t\t<magvar>356.9</magvar>",
                         "\t\t\t<extensions>",
                         "\t\t\t\t<gpxtpx:TrackPointExtension>",
                         "\t\t\t\t\t<gpxtpx:speed>11.524</gpxtpx:speed>",
                         "\t\t\t\t\t<gpxtpx:course>84.4</gpxtpx:course>",
                         "\t\t\t\t</gpxtpx:TrackPointExtension>",
                         "\t\t\t</extensions>",
                         "\t\t</trkpt>",
                         "\t\t<trkpt lat=\"48.11731667\" lon=\"11.51668333\">",
                         "\t\t\t<ele>545.4</ele>",
                         "\t\t\t<time>2019-03-05T08:15:01.00Z</time>",
                         "\t\t\t<geoidheight>46.9</geoidheight>",
                         "\t\t\t<sat>08</sat>",
                         "\t\t\t<hdop>0.9</hdop>",
                         "\t\t</trkpt>",
                         "</trkseg>",
                         "</trk>",
                         "<unended> </gpx>"}));
  // The points carry the satellites' times; the file's span is the records' own.
  EXPECT_EQ(writer.getFirstTimeStamp(), kMorning + 2500000);
  EXPECT_EQ(writer.getLastTimeStamp(), kMorning + 3480000);
  const std::string file = dir.file("track.gpx");
  std::string complaints;
  EXPECT_EQ(gpstest::gpxSchemaStatus(dir, file, &complaints), 0) << complaints;
  int status = 0;
  const std::vector<gpstest::Point> read = gpstest::readWithGpsbabel(dir, "gpx", file, &status, &complaints);
  EXPECT_EQ(status, 0) << complaints;
  gpstest::expectSamePoints(read, {{48.1173, 11.51666667, "2019-03-05T08:15:00Z"},
                                   {48.11731667, 11.51668333, "2019-03-05T08:15:01Z"}});
  EXPECT_EQ(gpstest::xmllintText(dir, file, "string(//*[local-name()='speed'])"), "11.524");

  // A second file of the same writer starts its own track.
  EXPECT_EQ(linesOf(writer, dir, {gps(kMorning + 5000000, sentence(kGga))}).at(10),
            "\t\t<trkpt lat=\"48.11731667\" lon=\"11.51668333\">");
}

TEST(GpxFile, FileWithoutPointsHoldsTheHeadOnly) {
  TempDir dir;
  GPXFile writer;
  ASSERT_TRUE(writer.open(dir.file("empty.gpx")));
  EXPECT_TRUE(writer.hasData());  // the head is in the file
  writer.write(MarkerMessage(3, kMorning));  // not a GPS record: passed over
  EXPECT_FALSE(writer.isTrackStarted());
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(writertest::linesOf(testsupport::readFile(dir.file("empty.gpx"))), with(kHead, {"<unended> </gpx>"}));
}

TEST(GpxFile, RecordsWithoutAValidPositionAreReported) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"RMC without fix", sentence("GPRMC,081500.00,V,4807.038,N,01131.000,E,22.4,84.4,050319,,,N")},
      {"GGA without fix", sentence("GPGGA,081500.00,4807.038,N,01131.000,E,0,00,99.9,545.4,M,46.9,M,,")},
      {"GLL without fix", sentence("GPGLL,4807.038,N,01131.000,E,081500.00,V,N")},
      {"RMF without fix", sentence("PGRMF,1,2,050319,081500,5,4807.038,N,01131.000,E,A,0,22,84,3")},
      {"GSA has no position", sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1")},
      {"GSV has no position", sentence("GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45")},
      {"VTG has no position", sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A")},
      {"RMI has no position", sentence("PGRMI,4807.038,N,01131.000,E,050319,081500")},
      {"RMC of the older form, without the mode field",
       sentence("GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,")},
      {"RMC with a second sentence in the record",
       "$GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A$GPGGA,1,2,3,4,5,6,7,8,9,10,11,12,13,14*00\r\n"},
      {"GLL cut before its status", sentence("GPGLL,4807.038,N,01131.000,E,081500.00")},
      {"RMF cut before its fix type", sentence("PGRMF,1,2,050319,081500,5,4807.038,N,01131.000,E,A")},
      {"RMC with an empty latitude", sentence("GPRMC,081500.00,A,,N,01131.000,E,22.4,84.4,050319,,,A")},
      {"GGA with an empty longitude", sentence("GPGGA,081500.00,4807.038,N,,E,1,08,0.9,545.4,M,46.9,M,,")},
      {"latitude beyond the pole", sentence("GPRMC,081500.00,A,9107.038,N,01131.000,E,22.4,84.4,050319,,,A")},
      {"longitude beyond the date line",
       sentence("GPGGA,081500.00,4807.038,N,18131.000,W,1,08,0.9,545.4,M,46.9,M,,")},
      {"a field the XML cannot carry",
       sentence("GPGGA,081500.00,4807.038,N,01131.000,E,1,08,0.9,545\x01.4,M,46.9,M,,")},
      {"a Latin-1 byte in a field", sentence("GPRMC,081500.00,A,4807.038,N,01131.000,E,22\xB0,84.4,050319,,,A")},
      // The value elements hold numbers; markup in a field is not one.
      {"markup in the value fields",
       sentence("GPGGA,081500.00,4807.038,N,01131.000,E,1,<8>,0.9,5&4</ele><ele>1,M,\"',M,,")},
      {"a satellite count with a point", sentence("GPGGA,081500.00,4807.038,N,01131.000,E,1,8.5,0.9,545.4,M,46.9,M,,")},
      {"a course that is no number", sentence("GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,1e3,050319,,,A")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GPXFile writer;
    std::vector<std::string> events;
    EXPECT_EQ(linesOf(writer, dir, {gps(kMorning, c.text)}, &events), with(kHead, {"<unended> </gpx>"}));
    EXPECT_EQ(events, std::vector<std::string>{"invalid GPX"});
    EXPECT_FALSE(writer.isTrackStarted());
  }
}

TEST(GpxFile, PointTimesFollowTheSatellitesOrTheLogger) {
  // Logger time stamps 2 s ahead of the sentences' own times.
  const std::string ggaFirst = sentence("GPGGA,081459.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  const std::string rmc = sentence("GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A");
  const std::string gll = sentence("GPGLL,4807.038,N,01131.000,E,081501.00,A,A");
  const std::string rmf = sentence("PGRMF,1,2,050319,081503,5,4807.038,N,01131.000,E,A,2,22,84,3");
  const Records records = {gps(kMorning + 1 * kSecond, ggaFirst), gps(kMorning + 2 * kSecond, rmc),
                           gps(kMorning + 3 * kSecond + 400000, gll), gps(kMorning + 5 * kSecond, rmf)};
  struct Case {
    const char* name;
    bool satelliteTime;
    std::vector<std::string> times;
    uint64_t first, last;
  };
  const Case cases[] = {
      // The file's first and last times stay the records' own in both: the names of one
      // conversion's files agree, whatever the points say.
      {"satellite time: the sentences' own, to their resolution; a point before the first date keeps its own "
       "time of day",
       true,
       {"2019-03-05T08:14:59.00Z", "2019-03-05T08:15:00.00Z", "2019-03-05T08:15:01.00Z", "2019-03-05T08:15:03Z"},
       kMorning + kSecond,
       kMorning + 5 * kSecond},
      {"logger time, to the millisecond",
       false,
       {"2019-03-05T08:15:01.000Z", "2019-03-05T08:15:02.000Z", "2019-03-05T08:15:03.400Z",
        "2019-03-05T08:15:05.000Z"},
       kMorning + kSecond,
       kMorning + 5 * kSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GPXFile writer;
    writer.setGpsWriterSettings({c.satelliteTime, "", ""});
    std::vector<std::string> times;
    const std::vector<std::string> lines = linesOf(writer, dir, records);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find("<trkpt ") == std::string::npos) continue;
      times.push_back("none");
      for (size_t k = i + 1; k < lines.size() && lines[k].find("</trkpt>") == std::string::npos; ++k) {
        const size_t open = lines[k].find("<time>");
        if (open != std::string::npos) times.back() = lines[k].substr(open + 6, lines[k].find("</time>") - open - 6);
      }
    }
    EXPECT_EQ(times, c.times);
    EXPECT_EQ(writer.getFirstTimeStamp(), c.first);
    EXPECT_EQ(writer.getLastTimeStamp(), c.last);
  }
}

// A receiver that sends only GGA has no date in any sentence: each point is the fix's time of
// day on the record's date, on the day before or after where the logger's time lies across
// midnight from the fix. gpsbabel reads the same times back.
TEST(GpxFile, PointsOfAFixWithoutDateTakeTheRecordsDay) {
  constexpr uint64_t kDay = 86400 * kSecond;
  const uint64_t midnight = kMorning / kDay * kDay;  // 2019-03-05T00:00:00Z
  struct Case {
    const char* name;
    uint64_t loggerTime;
    const char* fixTime;
    const char* expected;  // as the file writes it
    const char* read;      // as gpsbabel gives it
  };
  const Case cases[] = {
      {"the same day", midnight + 22 * 3600 * kSecond + 13 * 60 * kSecond + 31200000, "221330", "2019-03-05T22:13:30Z",
       "2019-03-05T22:13:30Z"},
      {"logger already past midnight", midnight + kDay + 400000, "235959.80", "2019-03-05T23:59:59.80Z",
       "2019-03-05T23:59:59.800Z"},
      {"fix already past midnight", midnight + kDay - 100000, "000000.50", "2019-03-06T00:00:00.50Z",
       "2019-03-06T00:00:00.500Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GPXFile writer;
    const std::vector<std::string> lines = linesOf(
        writer, dir,
        {gps(c.loggerTime, sentence(std::string("GPGGA,") + c.fixTime + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"))});
    ASSERT_GT(lines.size(), 12U);
    EXPECT_EQ(lines[12], std::string("\t\t\t<time>") + c.expected + "</time>");
    int status = 0;
    std::string complaints;
    const std::vector<gpstest::Point> read =
        gpstest::readWithGpsbabel(dir, "gpx", dir.file("track.gpx"), &status, &complaints);
    EXPECT_EQ(status, 0) << complaints;
    gpstest::expectSamePoints(read, {{48.1173, 11.51666667, c.read}});
  }
}

// A seeded drive in all four quarters of the globe: RMC and GGA points, with sentences that make
// no point in between.
struct Drive {
  gpstest::Point expect(const std::string& lat, char ns, const std::string& lon, char ew, const std::string& time) {
    return {gpstest::degrees(lat, 2, ns), gpstest::degrees(lon, 3, ew), time};
  }

  explicit Drive(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 200; ++i) {
      char coordinates[64];
      const unsigned latDeg = rng() % 90, lonDeg = rng() % 180;
      const unsigned latMin = rng() % 600000, lonMin = rng() % 600000;
      const char ns = rng() % 2 ? 'N' : 'S', ew = rng() % 2 ? 'E' : 'W';
      std::snprintf(coordinates, sizeof(coordinates), "%02u%02u.%04u,%c,%03u%02u.%04u,%c", latDeg, latMin / 10000,
                    latMin % 10000, ns, lonDeg, lonMin / 10000, lonMin % 10000, ew);
      const std::string c = coordinates;
      const std::string lat = c.substr(0, 9), lon = c.substr(12, 10);
      char clock[16];
      std::snprintf(clock, sizeof(clock), "0815%02d.00", i % 60);
      char when[32];
      std::snprintf(when, sizeof(when), "2019-03-%02dT08:15:%02dZ", 5 + i / 60, i % 60);
      char date[8];
      std::snprintf(date, sizeof(date), "%02d0319", 5 + i / 60);
      // The logger's clock a quarter second ahead: the same whole seconds either way.
      const uint64_t t =
          kMorning + static_cast<uint64_t>(i / 60) * 86400 * kSecond + (i % 60) * kSecond + kSecond / 4;
      if (i % 2 == 0) {
        records.push_back(gps(t, sentence("GPRMC," + std::string(clock) + ",A," + c + ",12.5,270.0," + date + ",,,A")));
      } else {
        records.push_back(gps(t, sentence("GPGGA," + std::string(clock) + "," + c + ",1,07,1.2,312.0,M,47.0,M,,")));
      }
      points.push_back(expect(lat, ns, lon, ew, when));
      if (i % 7 == 0) records.push_back(gps(t + 1, sentence("GPGSV,1,1,01,02,03,04,05")));
    }
  }

  Records records;
  std::vector<gpstest::Point> points;
};

TEST(GpxFile, GpsbabelReadsThePointsBack) {
  ASSERT_TRUE(testsupport::haveProgram("gpsbabel")) << "gpsbabel is not installed (scripts/setup.sh)";
  constexpr uint32_t kSeed = 20190305;
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  const Drive drive(kSeed);
  // A host locale with a decimal comma changes nothing in the file.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  for (const bool satelliteTime : {true, false}) {
    SCOPED_TRACE(satelliteTime ? "satellite time" : "logger time");
    TempDir dir;
    GPXFile writer;
    writer.setGpsWriterSettings({satelliteTime, "", ""});
    const std::string file = dir.file("drive.gpx");
    writertest::Events events;
    writer.addListener(&events);
    writertest::writtenFile(writer, file, drive.records, [](GPXFile& w, const auto& m) { w.write(*m); });
    // Only the satellite views were refused.
    EXPECT_EQ(events.seen.size(), 29U);
    std::string complaints;
    EXPECT_EQ(gpstest::gpxSchemaStatus(dir, file, &complaints), 0) << complaints;
    int status = 0;
    const std::vector<gpstest::Point> read = gpstest::readWithGpsbabel(dir, "gpx", file, &status, &complaints);
    EXPECT_EQ(status, 0) << complaints;
    EXPECT_EQ(complaints, "");
    // The logger's own times keep its quarter second.
    std::vector<gpstest::Point> expected = drive.points;
    if (!satelliteTime)
      for (gpstest::Point& point : expected) point.time.insert(point.time.size() - 1, ".250");
    gpstest::expectSamePoints(read, expected);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace

}  // namespace GPXFileTest

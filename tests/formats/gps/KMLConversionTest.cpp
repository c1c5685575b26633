// The map formats end to end: GPS records and markers, written by the independent trace file
// writer, downloaded from the simulated logger into an offline data set, merged by the sequencer
// and converted by the writer manager into KML and KMZ through the registered writers behind
// their wrappers, with the client's settings. gpsbabel reads each document back (the KMZ
// unzipped by unzip); xmllint checks it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GpsTestSupport.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "common/TimeStampTexts.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "support/ConversionOfSet.h"
#include "support/LoggerImage.h"
#include "support/TempDir.h"

namespace KMLConversionTest {

namespace fs = std::filesystem;

constexpr uint64_t T0 = seqtest::kBaseTime;  // 2023-11-14 22:13:20 UTC
constexpr uint64_t kSecond = 1000000;
constexpr int kPoints = 30;
// The logger's clock runs this far ahead of the satellites'.
constexpr uint64_t kClockAhead = 1 * kSecond;

std::string gpsRecord(uint64_t time, const std::string& text) { return offlineset::rawRecord(time, MSGID_GPS, text); }

using gpstest::sentence;

// Position k of the drive: its NMEA fields and the degrees they stand for.
struct Position {
  uint64_t loggerTime;
  uint64_t satelliteTime;
  std::string lat, lon;
  double latDegrees, lonDegrees;
};

Position position(int k) {
  Position p;
  p.loggerTime = T0 + static_cast<uint64_t>(k) * kSecond;
  p.satelliteTime = p.loggerTime - kClockAhead;
  const double minutesLat = 7.038 + 0.011 * k;
  const double minutesLon = 31.0 + 0.023 * k;
  char text[32];
  std::snprintf(text, sizeof text, "48%06.3f", minutesLat);
  p.lat = text;
  std::snprintf(text, sizeof text, "011%06.3f", minutesLon);
  p.lon = text;
  p.latDegrees = 48 + minutesLat / 60;
  p.lonDegrees = 11 + minutesLon / 60;
  return p;
}

std::string rmcOf(const Position& p, const char* status) {
  const time_t seconds = static_cast<time_t>(p.satelliteTime / kSecond);
  std::tm t{};
  gmtime_r(&seconds, &t);
  char time[40];
  char date[40];
  std::snprintf(time, sizeof time, "%02d%02d%02d.00", t.tm_hour, t.tm_min, t.tm_sec);
  std::snprintf(date, sizeof date, "%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
  return sentence(std::string("GPRMC,") + time + "," + status + "," + p.lat + ",N," + p.lon + ",E,12.5,84.4," + date +
                  ",,,A");
}

using KMLConversion = offlineset::ConversionOfSet;

struct Point {
  double lat = 0, lon = 0;
  std::string time, name;
};

std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t start = text.find(open);
  if (start == std::string::npos) return "";
  const size_t end = text.find(close, start + open.size());
  return text.substr(start + open.size(), end - start - open.size());
}

std::vector<Point> waypointsByGpsbabel(const testsupport::TempDir& dir, const std::string& kml, int* status) {
  const std::string out = dir.file("babel.gpx");
  *status = testsupport::runCommand("gpsbabel -i kml -f '" + kml + "' -o gpx -F '" + out + "' 2>/dev/null");
  const std::string gpx = testsupport::readFile(out);
  std::vector<Point> points;
  for (size_t at = gpx.find("<wpt "); at != std::string::npos; at = gpx.find("<wpt ", at + 1)) {
    const std::string element = gpx.substr(at, gpx.find("</wpt>", at) - at);
    points.push_back({std::stod(between(element, " lat=\"", "\"")), std::stod(between(element, " lon=\"", "\"")),
                      between(element, "<time>", "</time>"), between(element, "<name>", "</name>")});
  }
  return points;
}

TEST_F(KMLConversion, DownloadedSetConvertsIntoKmlAndKmz) {
  // Positions each second, a sentence without fix and other sentences among them, a marker
  // half a second before position 10 (logger time).
  std::vector<std::string> records;
  for (int k = 0; k < kPoints; ++k) {
    const Position p = position(k);
    if (k == 10) records.push_back(seqtest::markerRecord(p.loggerTime - kSecond / 2, 4));
    records.push_back(gpsRecord(p.loggerTime, rmcOf(p, "A")));
    if (k == 20) records.push_back(gpsRecord(p.loggerTime + kSecond / 2, rmcOf(p, "V")));
    if (k % 7 == 0)
      records.push_back(gpsRecord(p.loggerTime + kSecond / 4, sentence("GPGSV,1,1,01,07,79,048,42")));
  }
  const uint64_t first = position(0).loggerTime;
  const uint64_t last = position(kPoints - 1).loggerTime;
  testsupport::LoggerImage image;
  image.logger_ = "Logger <7> & Co";
  image.version_ = "4.2.0";
  image.addChannel(CH_GPS, 0, "Receiver");
  ConversionSet set;
  set.addChannel(CH_GPS, 0, "KML", 1, 1, 0, false, 0);
  set.addChannel(CH_GPS, 0, "KMZ", 2, 1, 0, false, 0);
  ASSERT_TRUE(set.validate(image));
  set.addTimeSpan(first, last + kSecond, 0);
  ClientPropertiesWrapper settings;
  settings.setConvertedFilesInSubDirsActive(0);
  settings.setNameOfTester("R. \"Tester\"");
  offlineset::Conversion conversion;
  conversion.reports.withTimes = true;
  conversion.manager = std::make_unique<TraceFileManager>(&owner_, settings, &image, nullptr);
  ASSERT_NO_FATAL_FAILURE(conversion.createFiles(set, dir_.file("out")));
  ASSERT_EQ(conversion.files().size(), 2u);

  downloadAndReplay(records, first, last + kSecond / 2,
                    [&conversion](const MessageBase& message) { conversion.write(message); });
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> finalNames;
  ASSERT_NO_FATAL_FAILURE(conversion.finish(&finalNames));
  // The sentence without fix, once per format.
  const std::string noFix = std::to_string(position(20).loggerTime + kSecond / 2);
  const std::string gps = " id " + std::to_string(MSGID_GPS) + " at ";
  EXPECT_EQ(conversion.reports.invalid, (std::vector<std::string>{"KML" + gps + noFix, "KMZ" + gps + noFix}));

  for (const std::string& name : finalNames) {
    SCOPED_TRACE(name);
    const bool zipped = fs::path(name).extension() == ".kmz";
    EXPECT_EQ(fs::path(name).extension(), zipped ? ".kmz" : ".kml");
    std::string kml = name;
    if (zipped) {
      kml = dir_.file("doc.kml");
      ASSERT_EQ(testsupport::runCommand("unzip -p '" + name + "' doc.kml >'" + kml + "'"), 0);
    }
    EXPECT_EQ(testsupport::runCommand("xmllint --noout --nonet '" + kml + "'"), 0);
    const std::string document = testsupport::readFile(kml);
    // The names from the settings and the device image, escaped.
    EXPECT_NE(document.find("<b>Logger name:</b> Logger &lt;7&gt; &amp; Co</td>"), std::string::npos);
    EXPECT_NE(document.find("<b>Test driver:</b> R. &quot;Tester&quot;</td>"), std::string::npos);

    int status = -1;
    const std::vector<Point> read = waypointsByGpsbabel(dir_, kml, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(read.size(), static_cast<size_t>(kPoints));
    for (int k = 0; k < kPoints; ++k) {
      SCOPED_TRACE("point " + std::to_string(k));
      const Position p = position(k);
      EXPECT_NEAR(read[k].lat, p.latDegrees, 1e-6);
      EXPECT_NEAR(read[k].lon, p.lonDegrees, 1e-6);
      // Satellite time, as the client uses by default.
      EXPECT_EQ(read[k].time, timestampToIsoString(p.satelliteTime, false));
      const std::string clock = read[k].time.substr(11, 8);
      EXPECT_EQ(read[k].name, k == 10 ? "Marker #4 " + clock : clock);
    }
    fs::remove(dir_.file("doc.kml"));
  }
}

}  // namespace KMLConversionTest

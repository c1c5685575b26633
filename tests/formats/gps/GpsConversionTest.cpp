// The GPS writers as a conversion gets them: entered by the library's registrations, set up by
// the writer manager from the client settings, and end to end: a recording of a receiver (with
// CAN traffic and markers beside it) is downloaded from the simulated logger into an offline
// data set, merged by the sequencer and converted by the writer manager into GPX and NMEA files,
// with the client's satellite-time setting on and off. gpsbabel reads each file back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "GpsTestSupport.h"
#include "client/OutputFormatRegistration.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/base/IGpsWriterSettings.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "support/ConversionOfSet.h"
#include "support/LoggerImage.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"

namespace GpsConversionTest {

namespace {

namespace fs = std::filesystem;
using gpstest::Point;
using testsupport::TempDir;

TEST(GpsFormats, RegisteredWithTheirDescriptionsAndSettings) {
  registerOutputFormats();
  struct Case {
    const char* id;
    const char* extension;
    bool binary;
    const char* english;
    const char* german;
  };
  const Case cases[] = {
      {"GPX", ".gpx", false, "GPS Exchange Format", "GPS Exchange Format"},
      {"NMEA", ".nmea", true, "NMEA - ASCII GPS format", "NMEA - ASCII GPS Format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto writer = createOutputFormat(c.id);
    ASSERT_NE(writer, nullptr);
    // The writer manager finds the GPS settings on it.
    EXPECT_NE(dynamic_cast<ostrelin::IGpsWriterSettings*>(writer.get()), nullptr);
    const IFormatInfo& info = writer->getFormatInfo();
    EXPECT_STREQ(info.getId(), c.id);
    EXPECT_STREQ(info.getExtension(), c.extension);
    EXPECT_EQ(info.isBinary(), c.binary);
    EXPECT_FALSE(info.isMultiChannelSupport());
    ASSERT_EQ(info.getNumSupportedChannelTypes(), 1);
    EXPECT_EQ(info.getChannelType(0), CH_GPS);
    EXPECT_STREQ(info.getName("en"), c.english);
    EXPECT_STREQ(info.getName("de"), c.german);
  }
}

constexpr uint32_t kSeed = 20231114;
// The logger's clock a quarter second ahead of the satellites'.
constexpr uint64_t kAhead = 250000;

// One record of the recording.
struct Item {
  uint64_t time = 0;
  std::string json;
  bool gps = false;
  std::string written;  // GPS: the sentence as the NMEA file holds it with satellite time
  bool position = false;  // GPS: a GGA or RMC sentence, which makes a track point
  Point satellite;        // its point by the satellites' time
};

// A drive of 5 minutes: per second a GGA and an RMC of the receiver (GGA first, at the same
// logger time), now and then its satellite view, CAN frames between them and three markers. Some
// epochs come from its combined-system talker, and every fifth as one record that holds the RMC
// and then the GGA sentence: such a record is its first sentence, the RMC.
std::vector<Item> recording(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Item> items;
  const uint64_t start = seqtest::kBaseTime;  // 2023-11-14 22:13:20 UTC
  for (int i = 0; i < 300; ++i) {
    const uint64_t satellite = start + static_cast<uint64_t>(i) * gpstest::kSecond;
    const uint64_t t = satellite + kAhead;
    const unsigned latMin = rng() % 600000, lonMin = rng() % 600000;
    const char ns = rng() % 4 ? 'N' : 'S', ew = rng() % 4 ? 'E' : 'W';
    char c[64];
    std::snprintf(c, sizeof(c), "48%02u.%04u,%c,011%02u.%04u,%c", latMin / 10000, latMin % 10000, ns, lonMin / 10000,
                  lonMin % 10000, ew);
    const std::string coordinates = c;
    const unsigned s = static_cast<unsigned>(80000 + i);  // seconds of the day: 22:13:20 + i
    char clock[16];
    std::snprintf(clock, sizeof(clock), "%02u%02u%02u.00", s / 3600, s / 60 % 60, s % 60);
    char when[32];
    std::snprintf(when, sizeof(when), "2023-11-14T%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    const Point point{gpstest::degrees(coordinates.substr(0, 9), 2, ns), gpstest::degrees(coordinates.substr(12, 10), 3, ew),
                      when};
    const std::string talker = rng() % 4 == 0 ? "GN" : "GP";
    const std::vector<std::string> bodies = {
        "GGA," + std::string(clock) + "," + coordinates + ",1,09,0.9,512.3,M,47.1,M,,",
        "RMC," + std::string(clock) + ",A," + coordinates + ",31.7,84.2,141123,,,A", "GSV,3,1,09,02,40,083,46"};
    if (i % 5 == 3) {
      Item& item = items.emplace_back();
      item.time = t;
      item.gps = true;
      item.position = true;
      item.satellite = point;
      item.written = gpstest::sentence("GP" + bodies[1]);
      item.json = offlineset::rawRecord(t, MSGID_GPS, gpstest::sentence(talker + bodies[1]) +
                                                          gpstest::sentence(talker + bodies[0]));
    }
    for (size_t k = 0; k < bodies.size(); ++k) {
      if ((k == 2 && i % 10 != 0) || (k < 2 && i % 5 == 3)) continue;
      Item& item = items.emplace_back();
      item.time = t;
      item.gps = true;
      item.position = k < 2;
      item.satellite = point;
      item.written = gpstest::sentence("GP" + bodies[k]);
      item.json = offlineset::rawRecord(t, MSGID_GPS, gpstest::sentence(talker + bodies[k]));
    }
    for (size_t n = rng() % 3; n > 0; --n) {
      Item& item = items.emplace_back();
      item.time = t + 1000 + rng() % 900000;
      item.json = seqtest::canRecord(item.time, 0, static_cast<uint32_t>(rng() % 0x800), "0102030405");
    }
    if (i % 100 == 50) {
      Item& item = items.emplace_back();
      item.time = t + 999000;
      item.json = seqtest::markerRecord(item.time, i / 100 + 1);
    }
  }
  // Records of one time keep their order.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.time < b.time; });
  return items;
}

using GpsConversion = offlineset::ConversionOfSet;

// One conversion: its target folder, its writers and what they reported.
struct Conversion {
  bool satelliteTime = true;
  std::string target;
  offlineset::Conversion writers;
};

TEST_F(GpsConversion, DownloadedDriveConvertsIntoGpxAndNmea) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  ASSERT_TRUE(testsupport::haveProgram("gpsbabel")) << "gpsbabel is not installed (scripts/setup.sh)";
  const std::vector<Item> items = recording(kSeed);
  // The recording in two trace blocks of one module on the simulated logger.
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(placeAndDownload(
      offlineset::twoBlocks(items, items.size() / 2, [](const Item& item) { return item.json; }), "drive", &blocks));

  testsupport::LoggerImage image;
  image.addChannel(CH_GPS, 0, "Receiver");
  image.addChannel(CH_CAN, 0, "Powertrain");
  Conversion conversions[2];
  for (int k = 0; k < 2; ++k) {
    Conversion& conversion = conversions[k];
    conversion.satelliteTime = k == 0;
    ConversionSet set;
    set.addChannel(CH_GPS, 0, "GPX", 1, 1, 0, false, 0);
    set.addChannel(CH_GPS, 0, "NMEA", 2, 1, 0, false, 0);
    set.addChannel(CH_CAN, 0, "QDASC", 3, 1, 0, false, 0);
    ASSERT_TRUE(set.validate(image));
    set.addTimeSpan(items.front().time, items.back().time, 0);
    ClientPropertiesWrapper settings;
    settings.setConvertedFilesInSubDirsActive(0);
    settings.useSatelliteTimeForGPSFormats(conversion.satelliteTime ? 1 : 0);
    conversion.target = dir_.file(conversion.satelliteTime ? "satellite" : "logger");
    conversion.writers.manager = std::make_unique<TraceFileManager>(&owner_, settings, &image, nullptr);
    ASSERT_NO_FATAL_FAILURE(conversion.writers.createFiles(set, conversion.target));
    ASSERT_EQ(conversion.writers.files().size(), 3U);
  }

  replay(blocks, [&conversions](std::unique_ptr<MessageBase> message) {
    for (Conversion& conversion : conversions) conversion.writers.write(*message);
  });
  ASSERT_FALSE(HasFatalFailure());

  // What the recording says the files hold.
  std::string recordedSentences;
  std::vector<Point> epochs;
  std::vector<Point> sentencePoints;
  size_t views = 0;
  for (const Item& item : items) {
    if (!item.gps) continue;
    recordedSentences += item.written;
    if (!item.position) {
      ++views;
      continue;
    }
    sentencePoints.push_back(item.satellite);
    // gpsbabel's NMEA reader places its points by the GGA sentences of a file that has them and
    // gives an RMC sentence's time to the point before it when no GGA of its own second came.
    if (item.written.rfind("$GPGGA", 0) == 0) {
      epochs.push_back(item.satellite);
    } else if (!epochs.empty() && epochs.back().time < item.satellite.time) {
      epochs.back().time = item.satellite.time;
    }
  }

  for (Conversion& conversion : conversions) {
    SCOPED_TRACE(conversion.satelliteTime ? "satellite time" : "logger time");
    std::vector<std::string> names;
    ASSERT_NO_FATAL_FAILURE(conversion.writers.finish(&names));
    std::map<std::string, std::string> finalNames;
    for (size_t p = 0; p < names.size(); ++p) finalNames[conversion.writers.files().at(p)->getFormatInfo().getId()] = names[p];
    // Only the GPX writer refused records: the satellite views, which hold no position.
    EXPECT_EQ(conversion.writers.reports.invalid, std::vector<std::string>(views, "GPX id " + std::to_string(MSGID_GPS)));
    conversion.writers.manager.reset();

    // GPX: a point per GGA and RMC sentence. With satellite time every point has the
    // sentence's own time, the first GGA's too, which comes before any date and takes its day
    // from the logger. Logger times keep the logger's quarter second. Every RMC point has its
    // speed and course.
    std::vector<Point> gpx = sentencePoints;
    for (Point& point : gpx) point.time += conversion.satelliteTime ? "Z" : ".250Z";
    int status = 0;
    std::string complaints;
    EXPECT_EQ(gpstest::gpxSchemaStatus(dir_, finalNames["GPX"], &complaints), 0) << complaints;
    gpstest::expectSamePoints(gpstest::readWithGpsbabel(dir_, "gpx", finalNames["GPX"], &status, &complaints), gpx);
    EXPECT_EQ(status, 0) << complaints;
    EXPECT_EQ(gpstest::xmllintText(dir_, finalNames["GPX"], "count(//*[local-name()='course'])"), "300");

    // NMEA: with satellite time the sentences as recorded (other systems' with the checksum of
    // their text as stored); with logger time rewritten to the logger's quarter second.
    if (conversion.satelliteTime) {
      EXPECT_EQ(testsupport::readFile(finalNames["NMEA"]), recordedSentences);
    }
    std::vector<Point> nmea = epochs;
    for (Point& point : nmea) point.time += conversion.satelliteTime ? "Z" : ".250Z";
    gpstest::expectSamePoints(gpstest::readWithGpsbabel(dir_, "nmea", finalNames["NMEA"], &status, &complaints), nmea);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(complaints, "");
  }
}

}  // namespace

}  // namespace GpsConversionTest

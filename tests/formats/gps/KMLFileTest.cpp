// The map writers (KML and KMZ): the document read back by gpsbabel (positions, times, names,
// the path) and checked by xmllint, the placemark and head rows, markers, escaping of texts from
// the recording and the settings, empty documents and a full disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GpsTestSupport.h"
#include "conversion/base/ConversionFileListener.h"
#include "formats/gps/KMLFile.h"
#include "formats/gps/KMZFile.h"
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace KMLFileTest {

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;
using Messages = std::vector<std::shared_ptr<MessageBase>>;

using gpstest::kMorning;  // 2019-03-05 08:15:00 UTC
using gpstest::kSecond;

using gpstest::sentence;

// An RMC sentence of version 2.3 (with the mode field) at 08:15:ss on 05.03.2019.
struct Rmc {
  // The order of these fields matters, because the tests fill them by position: Rmc{0, "V"} is a
  // sentence at 08:15:00 without a fix and with defaults for the rest. Keep second within 0 to 59,
  // since it is printed as the last two digits of the time.
  int second = 0;
  std::string status = "A";
  std::string lat = "4807.038";
  std::string ns = "N";
  std::string lon = "01131.000";
  std::string ew = "E";
  std::string speed = "22.4";
};
// The date is fixed and the time varies by the seconds alone, so second = 7 gives "081507.00". The
// fields go in unchecked, which lets a test put markup or control characters into them.
std::string rmcText(const Rmc& r) {
  char time[32];
  std::snprintf(time, sizeof time, "0815%02d.00", r.second);
  // The checksum is computed over the fields as given, so a sentence with an odd field still
  // carries a matching checksum and cannot be turned down for a wrong one.
  return sentence("GPRMC," + std::string(time) + "," + r.status + "," + r.lat + "," + r.ns + "," + r.lon + "," + r.ew +
                  "," + r.speed + ",84.4,050319,,,A");
}
// t is the logger's time and is independent of the time inside the sentence. Tests that need the
// two clocks apart pass different values for them.
std::shared_ptr<MessageBase> rmc(uint64_t t, const Rmc& r) { return std::make_shared<GPSTraceMessage>(t, rmcText(r)); }
// A record as receivers send it: the RMC sentence with a GGA sentence of the same fix, which
// sorts first among the record's sentences.
std::shared_ptr<MessageBase> rmcWithGga(uint64_t t, const Rmc& r) {
  char time[32];
  std::snprintf(time, sizeof time, "0815%02d.00", r.second);
  // The GGA sentence repeats the time and position of r, so the record holds one fix told twice. A
  // writer that took both sentences would show up as a surplus point.
  auto message = std::make_shared<GPSTraceMessage>(
      t, sentence("GPGGA," + std::string(time) + "," + r.lat + "," + r.ns + "," + r.lon + "," + r.ew +
                  ",1,08,0.9,545.4,M,46.9,M,,"));
  message->addSentence(rmcText(r));
  return message;
}
std::shared_ptr<MessageBase> text(uint64_t t, const std::string& s) { return std::make_shared<GPSTraceMessage>(t, s); }
// The arguments change places here: MarkerMessage takes the number first and the time second,
// while the helpers of this file take the time first.
std::shared_ptr<MessageBase> marker(uint64_t t, uint16_t number) { return std::make_shared<MarkerMessage>(number, t); }

// All recorded callbacks append to one list, so a test can check their order and also that nothing
// else was reported.
struct Events : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase&) override {
    seen.push_back("invalid " + formatId);
  }
  void onMarker(uint16_t number) override { seen.push_back("marker " + std::to_string(number)); }
  void onNewFileRequired() override { seen.push_back("new file"); }
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> seen;
};

// One of the two writers, and how its document is taken out of its file.
struct Kind {
  const char* name;
  // Each call makes a new writer, so no state passes from one case to the next.
  std::function<std::unique_ptr<KMLWriterBase>()> make;
  const char* extension;
  // Besides the unpacking, this flag selects the line ends that linesOf splits at.
  bool zipped;
};
// The list is built on the first call and lives until the program ends, so references to its
// elements stay valid. KML has to stay at index 0, where the marker test picks it.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"KML", [] { return std::make_unique<KMLFile>(); }, ".kml", false},
      {"KMZ", [] { return std::make_unique<KMZFile>(); }, ".kmz", true},
  };
  return all;
}

struct Written {
  std::string path;      // the file as written
  std::string document;  // the KML document (unzipped with unzip for KMZ)
  std::string kmlPath;   // a file holding the document
  std::vector<std::string> events;
};

// Runs a writer through its whole life: listener and defaults, then setUp, then open, the messages
// in their order, and close. The document is read after close. A failed open or close is recorded
// as a test failure but does not stop the helper.
Written writeDocument(const TempDir& dir, const Kind& kind, const Messages& messages,
                      const std::function<void(KMLWriterBase&)>& setUp = {}) {
  Written w;
  w.path = dir.file(std::string("out") + kind.extension);
  auto writer = kind.make();
  Events events;
  writer->addListener(&events);
  // The span runs from 08:14:00 to 09:15:00 UTC. The head rows print these limits, and
  // HeadRowsAndTimeZone expects them shifted into its zone.
  writer->setTimeSpan(kMorning - 60 * kSecond, kMorning + 3600 * kSecond);
  writer->setUseSatelliteTime(false);
  // setUp comes after the defaults so that it can replace them, as the marker test does with the
  // satellite time, and before open so that its settings are in place when the file is begun.
  if (setUp) setUp(*writer);
  EXPECT_TRUE(writer->open(w.path));
  for (const auto& m : messages) writer->write(*m);
  EXPECT_TRUE(writer->close());
  // Copied after close, so that anything reported while closing is included too.
  w.events = events.seen;
  if (kind.zipped) {
    w.kmlPath = dir.file("unzipped.kml");
    // unzip -p sends the bytes of the entry to its output unchanged, so line ends survive for
    // linesOf. The command also fails when the archive has no entry named doc.kml.
    EXPECT_EQ(testsupport::runCommand("unzip -p '" + w.path + "' doc.kml >'" + w.kmlPath + "'"), 0);
  } else {
    w.kmlPath = w.path;
  }
  w.document = testsupport::readFile(w.kmlPath);
  return w;
}

// The document's lines without their ends; KML files end lines with CR LF, the zipped document
// with LF alone.
std::vector<std::string> linesOf(const std::string& document, bool zipped) {
  // Splitting at the exact line end checks it as well: a KML document with bare LF would come back
  // as one long line, and a CR in the zipped document would stay on its row. Either way the
  // expected rows are not found.
  const std::string end = zipped ? "\n" : "\r\n";
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t stop; (stop = document.find(end, start)) != std::string::npos; start = stop + end.size())
    lines.push_back(document.substr(start, stop - start));
  // A rest without a line end is marked so that it cannot pass for a proper row. With CR LF as the
  // end, "a", CR LF, "b" gives "a" and "<unended> b".
  if (start != document.size()) lines.push_back("<unended> " + document.substr(start));
  return lines;
}

// A waypoint or track point as gpsbabel writes it back in GPX.
struct Point {
  double lat = 0;
  double lon = 0;
  std::string time;
  std::string name;
};

// Takes the first occurrence and gives an empty text when open is missing. When close is missing
// the result runs to the end of the text, because substr cuts the huge count down to what is
// there.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t start = text.find(open);
  if (start == std::string::npos) return "";
  const size_t end = text.find(close, start + open.size());
  return text.substr(start + open.size(), end - start - open.size());
}

// The blank before the name keeps it from matching the tail of a longer attribute name. A missing
// attribute leaves an empty text, on which std::stod throws, and that fails the test.
double attribute(const std::string& tag, const std::string& name) {
  return std::stod(between(tag, " " + name + "=\"", "\""));
}

// gpsbabel's reading of a KML file: the placemarks as waypoints and the path's points.
struct BabelReading {
  // Stays at a failure value until the command has run.
  int status = -1;
  std::vector<Point> waypoints;
  std::vector<Point> path;
};
BabelReading readWithGpsbabel(const TempDir& dir, const std::string& kml) {
  BabelReading reading;
  const std::string out = dir.file("babel.gpx");
  reading.status = testsupport::runCommand("gpsbabel -i kml -f '" + kml + "' -o gpx -F '" + out + "' 2>/dev/null");
  const std::string gpx = testsupport::readFile(out);
  for (size_t at = gpx.find("<wpt "); at != std::string::npos; at = gpx.find("<wpt ", at + 1)) {
    // Each element is cut off at its own end tag, so a waypoint without a time or name yields an
    // empty text and does not borrow that of the next one.
    const std::string element = gpx.substr(at, gpx.find("</wpt>", at) - at);
    reading.waypoints.push_back({attribute(element, "lat"), attribute(element, "lon"),
                                 between(element, "<time>", "</time>"), between(element, "<name>", "</name>")});
  }
  for (size_t at = gpx.find("<trkpt "); at != std::string::npos; at = gpx.find("<trkpt ", at + 1)) {
    const std::string tag = gpx.substr(at, gpx.find('>', at) - at);
    // Time and name stay empty for points of the path, so they have to be compared with
    // withTimesAndNames off.
    reading.path.push_back({attribute(tag, "lat"), attribute(tag, "lon"), "", ""});
  }
  return reading;
}

// Without a schema this checks that the document is well-formed, which an unescaped text or a
// CDATA section ended too early would break.
int xmllint(const std::string& path) {
  return testsupport::runCommand("xmllint --noout --nonet '" + path + "' 2>/dev/null");
}

// Compares the points in order with the sentences they came from. When withTimesAndNames is set,
// names needs one entry for each sentence, as it is indexed without a check.
void expectPoints(const std::vector<Point>& read, const std::vector<Rmc>& rmcs, bool withTimesAndNames,
                  const std::vector<std::string>& names = {}) {
  // The assertion leaves this helper before the indexing below could run past the shorter list.
  // The calling test goes on.
  ASSERT_EQ(read.size(), rmcs.size());
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    // The documents carry six decimals, so rounding accounts for up to 5e-7 degrees and the
    // tolerance leaves room for it. For example 4807.038 N is 48 + 7.038 / 60 = 48.1173.
    EXPECT_NEAR(read[i].lat, gpstest::degrees(rmcs[i].lat, 2, rmcs[i].ns[0]), 1e-6);
    EXPECT_NEAR(read[i].lon, gpstest::degrees(rmcs[i].lon, 3, rmcs[i].ew[0]), 1e-6);
    if (!withTimesAndNames) continue;
    char when[32];
    std::snprintf(when, sizeof when, "2019-03-05T08:15:%02dZ", rmcs[i].second);
    EXPECT_EQ(read[i].time, when);
    EXPECT_EQ(read[i].name, names[i]);
  }
}

TEST(KMLWriters, DocumentsReadBackByGpsbabel) {
  // Three positions, one after a marker and one in a record beside a GGA sentence, between
  // sentences that are no positions and an RMC without a fix. gpsbabel sees each placemark as
  // a waypoint and the path as a track.
  const std::vector<Rmc> points = {
      {0, "A", "4807.038", "N", "01131.000", "E", "22.4"},
      {1, "A", "4807.100", "N", "01131.250", "E", "10.0"},
      {2, "A", "3352.123", "S", "15112.500", "W", ""},
  };
  // It has the coordinates of the second point, so if the writer took it by mistake the point
  // would appear twice and the counts would differ.
  Rmc noFix = points[1];
  noFix.status = "V";
  const Messages messages = {
      text(kMorning - kSecond, sentence("GPGGA,081459.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")),
      rmc(kMorning, points[0]),
      text(kMorning + kSecond / 2, sentence("GPGSV,1,1,01,07,79,048,42")),
      marker(kMorning + kSecond / 2, 7),
      rmc(kMorning + kSecond / 2, noFix),
      rmc(kMorning + kSecond, points[1]),
      rmcWithGga(kMorning + 2 * kSecond, points[2]),
  };
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const Written w = writeDocument(dir, kind, messages, [](KMLWriterBase& writer) {
      writer.setLoggerName("Logger 12");
      writer.setTestDriver("R. Tester");
    });
    // The RMC without a fix is the one thing reported. The GGA and GSV records pass silently, and
    // the marker raises no callback either.
    EXPECT_EQ(w.events, std::vector<std::string>{std::string("invalid ") + kind.name});
    EXPECT_EQ(xmllint(w.kmlPath), 0);
    const BabelReading reading = readWithGpsbabel(dir, w.kmlPath);
    EXPECT_EQ(reading.status, 0);
    // The marker at 08:15:00.5 names the second point, although the sentence without a fix lies
    // between them: a rejected position does not use the marker up.
    expectPoints(reading.waypoints, points, true, {"08:15:00", "Marker #7 08:15:01", "08:15:02"});
    expectPoints(reading.path, points, false);
  }
}

TEST(KMLWriters, PlacemarkRows) {
  struct Case {
    const char* name;
    Rmc point;
    std::vector<std::string> rows;  // rows the placemark holds, indentation included
  };
  // The numbers follow from the sentence: 11 + 31 / 60 = 11.516667 and 48 + 7.038 / 60 =
  // 48.117300, with a minus for south and west. The speed 22.4 times 1.609344 is 36.05, printed as
  // 36.0. Coordinates have the longitude first, as KML wants it. An empty speed counts as 0.0, and
  // in "1<b>]]>&" the leading 1 still gives 1.6.
  const std::vector<Case> cases = {
      {"north and east, speed in mph and km/h",
       {0, "A", "4807.038", "N", "01131.000", "E", "22.4"},
       {"\t\t\t\t\t<![CDATA[<table><tr><td>Longitude: 11.516667</td></tr>",
        "\t\t\t\t\t<tr><td>Latitude: 48.117300</td></tr>", "\t\t\t\t\t<tr><td>Speed: 22.4 mph \\ 36.0 km/h </td></tr>",
        "\t\t\t\t\t<tr><td>Time: 2019-03-05T08:15:00Z</td></tr></table>]]>",
        "\t\t\t\t\t<coordinates>11.516667,48.117300</coordinates>", "\t\t\t\t\t\t11.516667,48.117300",
        "\t\t\t\t<styleUrl>#track</styleUrl>", "\t\t\t\t<TimeStamp><when>2019-03-05T08:15:00Z</when></TimeStamp>"}},
      {"south and west",
       {0, "A", "4807.038", "S", "01131.000", "W", "1"},
       {"\t\t\t\t\t<longitude>-11.516667</longitude>", "\t\t\t\t\t<latitude>-48.117300</latitude>",
        "\t\t\t\t\t\t-11.516667,-48.117300"}},
      {"empty speed",
       {0, "A", "4807.038", "N", "01131.000", "E", ""},
       {"\t\t\t\t\t<tr><td>Speed:  mph \\ 0.0 km/h </td></tr>"}},
      {"markup in the speed field is escaped",
       {0, "A", "4807.038", "N", "01131.000", "E", "1<b>]]>&"},
       {"\t\t\t\t\t<tr><td>Speed: 1&lt;b&gt;]]&gt;&amp; mph \\ 1.6 km/h </td></tr>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Kind& kind : kinds()) {
      SCOPED_TRACE(kind.name);
      TempDir dir;
      const Written w = writeDocument(dir, kind, {rmc(kMorning, c.point)});
      const std::vector<std::string> lines = linesOf(w.document, kind.zipped);
      // A row has to match a whole line including its tabs, but may stand anywhere in the
      // document. The row is printed on failure because the line list alone does not tell which
      // one is missing.
      for (const std::string& row : c.rows) EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row;
      EXPECT_EQ(xmllint(w.kmlPath), 0);
    }
  }
}

// The names of the placemarks and their marker rows, in order.
std::vector<std::string> markedRows(const std::string& document) {
  std::vector<std::string> rows;
  for (const std::string& line : linesOf(document, false)) {
    // A line that is empty or holds nothing but tabs has no such character and becomes an empty
    // row, which matches none of the patterns below.
    const size_t start = line.find_first_not_of('\t');
    const std::string row = start == std::string::npos ? "" : line.substr(start);
    // Exactly four tabs before the tag single out the names of placemarks. The document's name has
    // one tab and the "Points" folder three, so they stay out.
    if (row.rfind("<name>", 0) == 0 && line.rfind("\t\t\t\t<", 0) == 0) rows.push_back(row);
    // The trigger style is collected and the ordinary track style is not, so an unmarked position
    // adds just its name to the list.
    if (row.rfind("<tr><td>Marker", 0) == 0 || row == "<styleUrl>#trigger</styleUrl>") rows.push_back(row);
  }
  return rows;
}

TEST(KMLWriters, MarkersMarkTheNextPosition) {
  // Builds a sentence in which only the seconds and the status matter. The coordinates are the
  // same for all positions of this test.
  const auto at = [](int second, const char* status = "A") {
    Rmc r;
    r.second = second;
    r.status = status;
    return r;
  };
  struct Case {
    const char* name;
    bool satelliteTime;
    Messages messages;
    std::vector<std::string> expected;
  };
  // Between them the cases bracket the reach of a marker: 2 s and 3 s before a position still mark
  // it, 4 s does not. A marker ahead of the first position is dropped even at a distance of 1 s.
  // The row in the placemark gives the marker's own time, while the name gives the time of the
  // position.
  const std::vector<Case> cases = {
      {"a marker 2 s before a position",
       false,
       {rmc(kMorning, at(0)), marker(kMorning + 8 * kSecond, 3), rmc(kMorning + 10 * kSecond, at(10))},
       {"<name>08:15:00</name>", "<name>Marker #3 08:15:10</name>",
        "<tr><td>Marker #3 at 2019-03-05T08:15:08Z</td></tr>", "<styleUrl>#trigger</styleUrl>"}},
      {"a marker 4 s before: an ordinary position, the marker dropped",
       false,
       {rmc(kMorning, at(0)), marker(kMorning + 6 * kSecond, 3), rmc(kMorning + 10 * kSecond, at(10)),
        rmc(kMorning + 11 * kSecond, at(11))},
       {"<name>08:15:00</name>", "<name>08:15:10</name>", "<name>08:15:11</name>"}},
      {"two markers: the later one",
       false,
       {rmc(kMorning, at(0)), marker(kMorning + 8 * kSecond, 3), marker(kMorning + 9 * kSecond, 4),
        rmc(kMorning + 10 * kSecond, at(10))},
       {"<name>08:15:00</name>", "<name>Marker #4 08:15:10</name>",
        "<tr><td>Marker #4 at 2019-03-05T08:15:09Z</td></tr>", "<styleUrl>#trigger</styleUrl>"}},
      {"a marker before the first position is dropped",
       false,
       {marker(kMorning - kSecond, 3), rmc(kMorning, at(0))},
       {"<name>08:15:00</name>"}},
      {"a position without fix leaves the marker pending",
       false,
       {rmc(kMorning, at(0)), marker(kMorning + 8 * kSecond, 5), rmc(kMorning + 9 * kSecond, at(9, "V")),
        rmc(kMorning + 10 * kSecond, at(10))},
       {"<name>08:15:00</name>", "<name>Marker #5 08:15:10</name>",
        "<tr><td>Marker #5 at 2019-03-05T08:15:08Z</td></tr>", "<styleUrl>#trigger</styleUrl>"}},
      // The logger's clock is 2 s ahead of the satellites': the marker at logger time 08:15:14
      // is 08:15:12 on the points' scale, 3 s before the position of satellite time 08:15:15.
      {"satellite time moves the marker onto the points' scale",
       true,
       {rmc(kMorning + 2 * kSecond, at(0)), marker(kMorning + 14 * kSecond, 6), rmc(kMorning + 17 * kSecond, at(15))},
       {"<name>08:15:00</name>", "<name>Marker #6 08:15:15</name>",
        "<tr><td>Marker #6 at 2019-03-05T08:15:12Z</td></tr>", "<styleUrl>#trigger</styleUrl>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The first kind is KML, which fits markedRows, as that splits at CR LF. The setting made here
    // replaces the default of writeDocument.
    const Written w = writeDocument(dir, kinds()[0], c.messages,
                                    [&c](KMLWriterBase& writer) { writer.setUseSatelliteTime(c.satelliteTime); });
    EXPECT_EQ(markedRows(w.document), c.expected);
  }
}

TEST(KMLWriters, HeadRowsAndTimeZone) {
  // The clock in the names follows the writer's zone; every time element stays UTC.
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    // The POSIX zone text puts CET one hour ahead of UTC and starts summer time on the last Sunday
    // of March. On 5 March winter time still holds, so 08:15 UTC reads 09:15.
    const Written w = writeDocument(dir, kind, {rmc(kMorning, Rmc{})}, [](KMLWriterBase& writer) {
      writer.setTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
      writer.setLoggerName("Logger 12");
      writer.setTestDriver("R. Tester");
    });
    const std::vector<std::string> lines = linesOf(w.document, kind.zipped);
    // Guards the fixed indexes below, of which 73 is the highest.
    ASSERT_GT(lines.size(), 80u);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // The two formats differ in the document's name: KML carries the logger name and the start of
    // the data to the millisecond, KMZ just the date.
    EXPECT_EQ(lines[4], kind.zipped ? "\t<name>FERROWYN device - 05.03.2019</name>"
                                    : "\t<name>FERROWYN device (Logger 12) - 05.03.2019 09:15:00.000</name>");
    EXPECT_EQ(lines[7], "\t\t<![CDATA[<table><tr><td><b>Logger name:</b> Logger 12</td></tr>");
    EXPECT_EQ(lines[8], "\t\t<tr><td><b>Test driver:</b> R. Tester</td></tr>");
    // The limits of the time span set by writeDocument, 08:14:00 and 09:15:00 UTC, in the writer's
    // zone. They are not the times of the first and last position.
    EXPECT_EQ(lines[9], "\t\t<tr><td><b>Start time:</b> 05.03.2019 09:14:00.000</td></tr>");
    EXPECT_EQ(lines[10], "\t\t<tr><td><b>End time:</b>   05.03.2019 10:15:00.000</td></tr></table>]]>");
    // The fixed indexes also pin the length of the head: a row added or removed before this one
    // shifts it and the rows after it.
    EXPECT_EQ(lines[71], "\t\t\t<name>Points</name>");
    EXPECT_EQ(lines[72], "\t\t\t<Placemark>");
    EXPECT_EQ(lines[73], "\t\t\t\t<name>09:15:00</name>");
    EXPECT_EQ(lines.back(), "\t</kml>");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\t\t\t\t<TimeStamp><when>2019-03-05T08:15:00Z</when></TimeStamp>"),
              lines.end());
  }
}

TEST(KMLWriters, TextsFromOutsideAreEscaped) {
  // Names that would end an element, a CDATA section or the document if written as they are.
  struct Case {
    const char* name;
    std::string loggerName;
    std::string testDriver;
    std::string loggerRow;
  };
  // In the last case the control character 0x01 is not allowed in XML 1.0 and the byte 0xFF never
  // occurs in UTF-8, so each becomes one question mark. The two bytes C3 A4 form a valid character
  // and stay as they are.
  const std::vector<Case> cases = {
      {"markup", "<b>A&B</b>", "x]]>y",
       "\t\t<![CDATA[<table><tr><td><b>Logger name:</b> &lt;b&gt;A&amp;B&lt;/b&gt;</td></tr>"},
      {"quotes", "\"Q\" 'S'", "",
       "\t\t<![CDATA[<table><tr><td><b>Logger name:</b> &quot;Q&quot; &apos;S&apos;</td></tr>"},
      {"what XML cannot carry becomes ?", std::string("a\x01z\xFF") + "\xC3\xA4", "",
       "\t\t<![CDATA[<table><tr><td><b>Logger name:</b> a?z?\xC3\xA4</td></tr>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Kind& kind : kinds()) {
      SCOPED_TRACE(kind.name);
      TempDir dir;
      const Written w = writeDocument(dir, kind, {rmc(kMorning, Rmc{})}, [&c](KMLWriterBase& writer) {
        writer.setLoggerName(c.loggerName);
        writer.setTestDriver(c.testDriver);
      });
      EXPECT_EQ(xmllint(w.kmlPath), 0);
      // at() throws when the document has fewer rows, which fails the test instead of reading past
      // the end. The test driver's row is not compared here; a text such as "x]]>y" is covered by
      // the checks around this line.
      EXPECT_EQ(linesOf(w.document, kind.zipped).at(7), c.loggerRow);
      // Proves that the placemark behind the head is still found, so no text has swallowed or
      // ended what follows it.
      EXPECT_EQ(readWithGpsbabel(dir, w.kmlPath).waypoints.size(), 1u);
    }
  }
}

TEST(KMLWriters, RecordsThatAreNoPositions) {
  // Passed over silently, or reported when they are an RMC without a usable fix.
  const std::string twoSentences = rmcText(Rmc{}).substr(0, rmcText(Rmc{}).size() - 2) + rmcText(Rmc{});
  struct Case {
    const char* name;
    std::shared_ptr<MessageBase> message;
    bool reported;
  };
  // An RMC that is cut short counts as no position and passes silently, whereas a complete one
  // with status V is reported. In the case of two sentences the first has lost its CR LF, so both
  // stand on one line.
  const std::vector<Case> cases = {
      {"GGA", text(kMorning, sentence("GPGGA,081500.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")), false},
      {"GLL", text(kMorning, sentence("GPGLL,4807.038,N,01131.000,E,081500.00,A,A")), false},
      {"RMC with too few fields", text(kMorning, sentence("GPRMC,081500.00,A,4807.038,N")), false},
      {"RMC without fix", rmc(kMorning, Rmc{0, "V"}), true},
      {"two sentences run together", text(kMorning, twoSentences), true},
      {"a control character in the speed", rmc(kMorning, Rmc{0, "A", "4807.038", "N", "01131.000", "E", "1\x02"}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Kind& kind : kinds()) {
      SCOPED_TRACE(kind.name);
      TempDir dir;
      // The writer is driven directly instead of through writeDocument, because hasData has to be
      // asked between the write and the close.
      auto writer = kind.make();
      Events events;
      writer->addListener(&events);
      const std::string path = dir.file(std::string("out") + kind.extension);
      ASSERT_TRUE(writer->open(path));
      writer->write(*c.message);
      EXPECT_FALSE(writer->hasData());
      EXPECT_EQ(events.seen.size(), c.reported ? 1u : 0u);
      // Closing without a single position is a success, not an error, and still leaves a file.
      ASSERT_TRUE(writer->close());
      if (kind.zipped) {
        // An archive with the one, empty entry.
        EXPECT_EQ(testsupport::runCommand("unzip -l '" + path + "' | grep -q ' 0 .* doc.kml$'"), 0);
        EXPECT_GE(writer->getFileSize(), 1u);
      } else {
        // Not even the XML head is written without a position. file_size throws when there is no
        // file, so this line also checks that one exists.
        EXPECT_EQ(fs::file_size(path), 0u);
      }
    }
  }
}

// A drive of 6,000 positions: the path's rows wait in a scratch file beside the output, which
// leaves no name in the folder, and come back in order behind the placemarks. gpsbabel finds
// every position twice, as a waypoint and on the path.
TEST(KMLWriters, LongPathComesBackInOrderFromItsScratchFile) {
  constexpr int kPositions = 6000;
  Messages messages;
  std::vector<Rmc> points;
  // No two positions are alike, so a lost, doubled or swapped row shows up. For i = 3001 the
  // latitude is "4100.001" and the longitude "01601.007". The smallest step of 0.001 minutes is
  // about 1.7e-5 degrees, well above the tolerance of expectPoints.
  for (int i = 0; i < kPositions; ++i) {
    Rmc r;
    r.second = i % 60;
    char lat[16], lon[16];
    std::snprintf(lat, sizeof lat, "%02d%02d.%03d", 40 + i / 3000, i / 50 % 60, i % 1000);
    std::snprintf(lon, sizeof lon, "%03d%02d.%03d", 11 + i % 7, i % 60, i * 7 % 1000);
    r.lat = lat;
    r.lon = lon;
    points.push_back(r);
    // The logger time advances by a tenth of a second per position, while the seconds in the
    // sentences wrap after 60 positions. The two do not agree, so this test compares positions and
    // no times.
    messages.push_back(rmc(kMorning + static_cast<uint64_t>(i) * kSecond / 10, r));
  }
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string path = dir.file(std::string("drive") + kind.extension);
    auto writer = kind.make();
    writer->setUseSatelliteTime(false);
    ASSERT_TRUE(writer->open(path));
    for (const auto& m : messages) writer->write(*m);
    // The output's own temporary name, and nothing else.
    EXPECT_EQ(testsupport::treeOf(dir.path()).size(), 1u);
    ASSERT_TRUE(writer->close());
    // After close the temporary name has given way to the final one, and nothing is left beside
    // it.
    EXPECT_EQ(testsupport::treeOf(dir.path()), (std::set<std::string>{std::string("drive") + kind.extension}));
    std::string kml = path;
    if (kind.zipped) {
      kml = dir.file("unzipped.kml");
      ASSERT_EQ(testsupport::runCommand("unzip -p '" + path + "' doc.kml >'" + kml + "'"), 0);
    }
    const BabelReading reading = readWithGpsbabel(dir, kml);
    EXPECT_EQ(reading.status, 0);
    expectPoints(reading.waypoints, points, false);
    expectPoints(reading.path, points, false);
  }
}

// A disk that fills up while a long document is written: close fails and leaves no file under
// the final name, nor a temporary one. Runs in a child, which reports by its result.
bool fullDiskIsReported(const std::string& folder, const Kind& kind) {
  // The result is the whole report to the parent, so each way of ending must be told by true or
  // false, without test assertions.
  auto writer = kind.make();
  const std::string path = folder + "/out" + kind.extension;
  // A disk too small for even the open is an accepted outcome, provided that nothing is left in
  // the folder.
  if (!writer->open(path)) return fs::is_empty(folder);
  // Distinct positions, so that the zipped document does not shrink to nothing.
  for (int i = 0; i < 10000; ++i) {
    Rmc r;
    r.second = i % 60;
    r.lat = std::to_string(4800 + i % 60) + "." + std::to_string(100 + i % 900);
    r.speed = std::to_string(i * 7919 % 100003) + "." + std::to_string(i * 104729 % 1000003);
    writer->write(*rmc(kMorning + static_cast<uint64_t>(i) * kSecond, r));
  }
  // The order matters: the folder is looked at after close has failed and cleaned up. A close that
  // succeeds gives false, so the document has to outgrow the disk in its zipped form too.
  return !writer->close() && fs::is_empty(folder);
}

TEST(KMLWriters, FullDiskIsReportedAndLeavesNoFile) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    testsupport::expectOnSmallDisks(
        256 * 1024, [&kind](const std::string& folder) { return fullDiskIsReported(folder, kind); });
  }
}

TEST(KMLWriters, KmzDocumentLargerThanAnEntryIsRefused) {
  TempDir dir;
  KMZFile writer;
  // The lowered limit lets ten positions exceed it, so the test needs no document of the real
  // maximum size. It is set before open.
  writer.setEntryLimit(4096);
  const std::string path = dir.file("out.kmz");
  ASSERT_TRUE(writer.open(path));
  for (int i = 0; i < 10; ++i) writer.write(*rmc(kMorning + static_cast<uint64_t>(i) * kSecond, Rmc{i}));
  // The writes themselves are not checked. The refusal has to come out at close, with a text that
  // names the cause and with neither the final nor a temporary file left.
  EXPECT_FALSE(writer.close());
  EXPECT_NE(writer.getErrorText().find("larger than a zip entry"), std::string::npos) << writer.getErrorText();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(KMLWriters, Descriptions) {
  struct Case {
    const FormatInfo& info;
    const char* id;
    const char* extension;
    bool binary;
    const char* de;
    const char* en;
  };
  const std::vector<Case> cases = {
      {KMLFile::formatDescription(), "KML", ".kml", false, "KML - Google Maps Format", "KML - Google Maps format"},
      {KMZFile::formatDescription(), "KMZ", ".kmz", true, "KMZ - Komprimiertes Google Maps Format",
       "KMZ - Compressed Google Maps Format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.info.id(), c.id);
    EXPECT_STREQ(c.info.getExtension(), c.extension);
    EXPECT_EQ(c.info.isBinary(), c.binary);
    EXPECT_FALSE(c.info.isMultiChannelSupport());
    // The comparison is case-sensitive, and the German and English names of KML differ in nothing
    // but the case of one letter.
    EXPECT_STREQ(c.info.getName("de"), c.de);
    EXPECT_STREQ(c.info.getName("en"), c.en);
    // The list must hold exactly this one channel type; a further entry would fail the comparison
    // as well.
    EXPECT_EQ(c.info.supportedChannels(), std::vector<int32_t>{19});
  }
}

}  // namespace

}  // namespace KMLFileTest

#pragma once

// What the GPS writer tests share: sentences with their checksum, GPS records, and the
// independent readers: gpsbabel (its track points as it writes them back in GPX) and xmllint
// (well-formedness, the GPX 1.1 schema, XPath).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "messages/inputs/GPSTraceMessage.h"
#include "support/TempDir.h"

namespace gpstest {

// 2019-03-05 08:15:00 UTC.
constexpr uint64_t kMorning = 1551773700ULL * 1000000ULL;
constexpr uint64_t kSecond = 1000000;

// "$" body "*" checksum CR LF, the checksum computed here as NMEA 0183 defines it.
inline std::string sentence(const std::string& body, const char* lineEnd = "\r\n") {
  unsigned sum = 0;
  for (const char c : body) sum ^= static_cast<unsigned char>(c);
  char digits[3];
  std::snprintf(digits, sizeof(digits), "%02X", sum);
  return "$" + body + "*" + digits + lineEnd;
}

inline std::shared_ptr<GPSTraceMessage> gps(uint64_t t, const std::string& text) {
  return std::make_shared<GPSTraceMessage>(t, text);
}

// NMEA (d)ddmm.mmm and hemisphere as decimal degrees, written out here from the format.
inline double degrees(const std::string& field, int degreeDigits, char hemisphere) {
  const double value = std::stod(field.substr(0, degreeDigits)) + std::stod(field.substr(degreeDigits)) / 60.0;
  return hemisphere == 'S' || hemisphere == 'W' ? -value : value;
}

// One track point as a reader sees it.
struct Point {
  double lat = 0;
  double lon = 0;
  std::string time;  // as the reader prints it; empty when the point has none
};

// Points equal when they lie within a millimetre and have the same time.
inline void expectSamePoints(const std::vector<Point>& read, const std::vector<Point>& expected) {
  ASSERT_EQ(read.size(), expected.size());
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    EXPECT_NEAR(read[i].lat, expected[i].lat, 1e-8);
    EXPECT_NEAR(read[i].lon, expected[i].lon, 1e-8);
    EXPECT_EQ(read[i].time, expected[i].time);
  }
}

// The value of attribute name in the tag text; empty when absent.
inline std::string attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

// The track points of the GPX that gpsbabel writes from a file of the given input format;
// status: gpsbabel's exit status, and what it said on its error output.
inline std::vector<Point> readWithGpsbabel(const testsupport::TempDir& dir, const std::string& format,
                                           const std::string& file, int* status, std::string* complaints) {
  const std::string out = dir.file("gpsbabel-out.gpx");
  const std::string errors = dir.file("gpsbabel-err.txt");
  *status = testsupport::runCommand("gpsbabel -i " + format + " -f '" + file + "' -o gpx -F '" + out + "' 2>'" +
                                    errors + "'");
  *complaints = testsupport::readFile(errors);
  const std::string gpx = testsupport::readFile(out);
  std::vector<Point> points;
  for (size_t at = gpx.find("<trkpt "); at != std::string::npos; at = gpx.find("<trkpt ", at + 1)) {
    const size_t tagEnd = gpx.find('>', at);
    const size_t pointEnd = gpx.find("</trkpt>", at);
    const std::string tag = gpx.substr(at, tagEnd - at);
    Point point;
    point.lat = std::stod(attribute(tag, "lat"));
    point.lon = std::stod(attribute(tag, "lon"));
    const size_t time = gpx.find("<time>", tagEnd);
    if (time != std::string::npos && time < pointEnd)
      point.time = gpx.substr(time + 6, gpx.find("</time>", time) - time - 6);
    points.push_back(point);
  }
  return points;
}

// xmllint's verdict on a document (without network): its exit status, and its complaints.
inline int xmllintStatus(const testsupport::TempDir& dir, const std::string& file, std::string* complaints) {
  const std::string errors = dir.file("xmllint-err.txt");
  const int status = testsupport::runCommand("xmllint --noout --nonet '" + file + "' 2>'" + errors + "'");
  *complaints = testsupport::readFile(errors);
  return status;
}

#ifdef KRNX_GPX_SCHEMA
// xmllint's verdict on a GPX document against the GPX 1.1 schema (tests/support/gpx-1.1.xsd):
// its exit status, and its complaints.
inline int gpxSchemaStatus(const testsupport::TempDir& dir, const std::string& file, std::string* complaints) {
  const std::string errors = dir.file("xmllint-schema-err.txt");
  const int status = testsupport::runCommand(std::string("xmllint --noout --nonet --schema '") + KRNX_GPX_SCHEMA +
                                             "' '" + file + "' 2>'" + errors + "'");
  *complaints = testsupport::readFile(errors);
  return status;
}
#endif

// The text xmllint reads for an XPath expression.
inline std::string xmllintText(const testsupport::TempDir& dir, const std::string& file, const std::string& xpath) {
  const std::string out = dir.file("xmllint-out.txt");
  testsupport::runCommand("xmllint --nonet --xpath \"" + xpath + "\" '" + file + "' >'" + out + "' 2>&1");
  std::string text = testsupport::readFile(out);
  if (!text.empty() && text.back() == '\n') text.pop_back();  // xmllint ends its output with one
  return text;
}

}  // namespace gpstest

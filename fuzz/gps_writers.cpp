// The GPS writers fed sentence texts from outside records. Input: lines (LF-separated), each the
// text of one GPS record, written at increasing time stamps through a GPX and an NMEA writer
// (satellite time on and off alternating by input size) into files of a scratch folder.
// Properties: nothing crashes or throws; every NMEA line that carries a checksum carries one that
// fits its text; the GPX file ends with "</gpx>" and holds as many "<trkpt " as "</trkpt>".

#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/gps/GPXFile.h"
#include "formats/gps/NMEAFile.h"
#include "messages/inputs/GPSTraceMessage.h"

namespace GpsWritersFuzz {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "gps_writers: %s\n", what);
  std::abort();
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The process's own scratch folder, removed when the process ends.
class Scratch {
 public:
  Scratch() : path_(std::filesystem::temp_directory_path() / ("gps_writers_fuzz_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

const std::string& scratch() {
  static const Scratch folder;
  static const std::string path = folder.str();
  return path;
}

void checkNmea(const std::string& content) {
  for (size_t start = 0; start < content.size();) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string line = content.substr(start, end - start);
    start = end + 1;
    const size_t star = line.rfind('*');
    if (star == std::string::npos || line.empty() || (line[0] != '$' && line[0] != '!')) continue;
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
    char digits[3];
    std::snprintf(digits, sizeof(digits), "%02X", sum);
    const std::string given = line.substr(star + 1, 2);
    if (given.size() != 2 || (std::toupper(given[0]) != digits[0] || std::toupper(given[1]) != digits[1]))
      fail(("an NMEA line whose checksum does not fit: " + line).c_str());
  }
}

}  // namespace GpsWritersFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace GpsWritersFuzz;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool satelliteTime = size % 2 == 0;
  GPXFile gpx;
  NMEAFile nmea;
  gpx.setGpsWriterSettings({satelliteTime, "", ""});
  nmea.setGpsWriterSettings({satelliteTime, "", ""});
  const std::string gpxPath = scratch() + "/out.gpx";
  const std::string nmeaPath = scratch() + "/out.nmea";
  if (!gpx.open(gpxPath) || !nmea.open(nmeaPath)) fail("output not opened");
  uint64_t t = 1551773700ULL * 1000000ULL;
  for (size_t start = 0; start < input.size();) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    const GPSTraceMessage record(t, input.substr(start, end - start));
    gpx.write(record);
    nmea.write(record);
    t += 123457;
    start = end + 1;
  }
  if (!gpx.close() || !nmea.close()) fail("output not finished");
  const std::string gpxText = readAll(gpxPath);
  if (gpxText.size() < 6 || gpxText.compare(gpxText.size() - 6, 6, "</gpx>") != 0) fail("GPX not ended");
  if (countOf(gpxText, "<trkpt ") != countOf(gpxText, "</trkpt>")) fail("GPX points not closed");
  checkNmea(readAll(nmeaPath));
  return 0;
}

// The GPS writers behind the conversion's wrapper on a disk that fills up: the close fails with
// the write error and neither the final nor the temporary file stays. Each check runs in a
// child, which reports by its result.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "GpsTestSupport.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "formats/gps/GPXFile.h"
#include "formats/gps/NMEAFile.h"
#include "support/FullDiskWrapper.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace GpsWritersFullDiskTest {

namespace {

namespace fs = std::filesystem;

template <class Writer>
bool fullDiskLeavesNoFile(const std::string& folder) {
  return testsupport::wrappedWriterLeavesNoFileOnFullDisk(
      std::make_unique<Writer>(), Writer::formatDescription(), folder, [](ConversionFileWrapper& wrapper) {
        const std::string rmc =
            gpstest::sentence("GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A");
        for (uint64_t i = 0; i < 20000; ++i) wrapper.write(GPSTraceMessage(gpstest::kMorning + i * 1000, rmc));
      });
}

TEST(GpsWriters, FullDiskIsReportedAndLeavesNoFile) {
  struct Case {
    const char* format;
    std::function<bool(const std::string&)> check;
  };
  const Case cases[] = {{"GPX", fullDiskLeavesNoFile<GPXFile>}, {"NMEA", fullDiskLeavesNoFile<NMEAFile>}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    testsupport::expectOnSmallDisks(256 * 1024, c.check);
  }
}

}  // namespace

}  // namespace GpsWritersFullDiskTest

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
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace GpsWritersFullDiskTest {

namespace {

namespace fs = std::filesystem;

template <class Writer>
bool fullDiskLeavesNoFile(const std::string& folder) {
  ConversionFileWrapper wrapper(std::make_unique<Writer>(), Writer::formatDescription());
  wrapper.setFolder(folder);
  if (!wrapper.openTemporaryFile()) return false;
  const std::string rmc =
      gpstest::sentence("GPRMC,081500.00,A,4807.038,N,01131.000,E,22.4,84.4,050319,,,A");
  for (uint64_t i = 0; i < 20000; ++i) wrapper.write(GPSTraceMessage(gpstest::kMorning + i * 1000, rmc));
  std::string finalName;
  if (wrapper.renameToFinalName(finalName)) return false;
  if (wrapper.getLastError().first != ConversionFileWrapper::kErrorWriteFailed) return false;
  return finalName.empty() && fs::is_empty(folder);
}

TEST(GpsWriters, FullDiskIsReportedAndLeavesNoFile) {
  struct Case {
    const char* format;
    std::function<bool(const std::string&)> check;
  };
  const Case cases[] = {{"GPX", fullDiskLeavesNoFile<GPXFile>}, {"NMEA", fullDiskLeavesNoFile<NMEAFile>}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    int ran = 0;
    for (const auto kind : {testsupport::SmallDiskKind::Tmpfs, testsupport::SmallDiskKind::FileLimit}) {
      testsupport::TempDir dir;
      const auto outcome = testsupport::runOnSmallDisk(kind, 256 * 1024, dir.str(), c.check);
      if (outcome.result == testsupport::SmallDiskResult::Unavailable) {
        std::cout << "small disk not available: " << outcome.detail << "\n";
        continue;
      }
      ++ran;
      EXPECT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
    }
    if (ran == 0) GTEST_SKIP() << "neither a private tmpfs nor RLIMIT_FSIZE works here";
  }
}

}  // namespace

}  // namespace GpsWritersFullDiskTest

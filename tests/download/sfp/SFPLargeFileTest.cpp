// Files past what a 16-bit chunk count can hold (65,535 chunks, 268,431,360 bytes) download
// whole. One test, so the two large caches exist one after the other.

#include <gtest/gtest.h>

#include "download/sfp/SFPClient.h"
#include "download/sfp/SfpDownloadCheck.h"
#include "messages/core/MemoryCache.h"
#include "simlogger/SimLoggerProcess.h"

namespace SFPLargeFileTest {
namespace {

TEST(LargeFile, FilesAboveSixtyFiveThousandChunksArriveByteExact) {
  simlogger::SimLoggerProcess sim;
  const uint16_t port = sim.startSfp();
  SFPClient client(false);
  ASSERT_TRUE(client.connect("127.0.0.1", port));
  struct File {
    int32_t id;
    uint64_t size;
  };
  for (const File& f : {File{1, 256ull << 20}, File{2, (300ull << 20) + 5}}) {
    SCOPED_TRACE(f.size);
    ASSERT_TRUE(sim.sfp("file " + std::to_string(f.id) + " " + std::to_string(f.size) + " 77"));
    MemoryCache cache;
    ASSERT_TRUE(client.downloadFileContent(std::to_string(f.id), cache, static_cast<uint32_t>(f.size)))
        << client.getLastErrorCode();
    EXPECT_TRUE(sfptest::holdsContent(cache, 77, f.size));
  }
  // The second file went out in one request for all of its chunks (the first file may have
  // needed several requests on a busy machine).
  const std::string wholeSecondFile = " 2 0 " + std::to_string(((300ull << 20) + 5 + 4095) / 4096);
  EXPECT_TRUE(sim.waitForLine([&](const std::string& line) {
    return line.rfind("SFP RC ", 0) == 0 && line.find(wholeSecondFile) != std::string::npos;
  }));
}

}  // namespace
}  // namespace SFPLargeFileTest

/*
 * Sends LSS blocks over SFP and all other blocks over FTP through one pool connected to both
 * servers of a simulated logger. serveLss tells the logger to offer a file of a given size whose
 * bytes follow from a seed, so no expected copy is kept: isSfpContent works the bytes out again
 * from the same seed. Faults are commands to the logger and are given after init, before the block
 * is queued. Results come back through the listener into Reports, as in the FTP tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "PipelineFakes.h"
#include "PipelineRecorders.h"
#include "common/Md5Digest.h"
#include "communication/ftp/FtpTimeouts.h"
#include "download/DownloadFileTask.h"
#include "download/DownloadThreadPool.h"
#include "download/DownloadThreadPoolListener.h"
#include "download/FTPClientPool.h"
#include "messages/core/MemoryCache.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/FtpTestServer.h"
#include "support/LogCapture.h"
#include "support/SfpTestContent.h"

// The pipeline against the simulated logger's SFP server (LSS blocks) and FTP server (every
// other block) at once: LSS blocks arrive byte-exact over SFP, or with the result their fault
// calls for.
namespace DownloadPipelineSfpTest {
namespace {

using pipelinefakes::Reports;
using testsupport::FtpTestServer;

// Serving and checking must use the same seed, so it is both the default of serveLss and the value
// the tests pass to isSfpContent.
constexpr uint64_t kSeed = 77;

using PoolListener = pipelinefakes::RecordingPoolListener;

// An LSS block of the logger's store with the given file ID.
RdbTraceBlock lssBlock(int32_t id, uint64_t size) {
  RdbTraceBlock b;
  b.FilePath = "lss/";
  b.FileName = "lss" + std::to_string(id) + ".qdt";
  b.DataFileSize = size;
  // The flag is what sends the block to the SFP thread; without it the pool treats the block as an
  // ordinary FTP file.
  b.setLssFlag(true);
  char comment[32];
  // The id stands in decimal in the name and in hexadecimal in the comment: 10 gives lss10.qdt and
  // lss0xa. Eight hex digits at most make 13 characters, well within the buffer.
  std::snprintf(comment, sizeof comment, "lss0x%x", static_cast<unsigned>(id));
  b.Comment = comment;
  return b;
}

// The largest size_t stands for no mismatch. Only the bytes received are compared, so a correct
// but shortened file passes too; the length needs a check of its own.
bool isSfpContent(const std::vector<uint8_t>& bytes, uint64_t seed) {
  return testsupport::sfpFirstMismatch(seed, 0, bytes.data(), bytes.size()) == std::numeric_limits<size_t>::max();
}

class PipelineSfpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ftpTimeouts();
    setFtpTimeouts(FtpTimeouts{2, 2, 2});
    // Has to run before settings() is first used, since the port is 0 until then.
    sfpPort_ = rig_.logger().startSfp();
    pool_.setListener(&listener_);
  }
  void TearDown() override { setFtpTimeouts(saved_); }

  FtpConnectionSettings settings() {
    return FtpConnectionSettings("127.0.0.1", FtpTestServer::kUser, FtpTestServer::kPassword, rig_.ftp().port(),
                                 "127.0.0.1", sfpPort_);
  }
  RdbTraceBlock serveLss(int32_t id, uint64_t size, uint64_t seed = kSeed) {
    // For id 10 and 4096 bytes the command reads "file 10 4096 77". EXPECT is used because ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(rig_.logger().sfp("file " + std::to_string(id) + " " + std::to_string(size) + " " +
                                  std::to_string(seed)));
    return lssBlock(id, size);
  }
  void queue(const RdbTraceBlock& b) {
    const FtpConnectionSettings s = settings();
    DownloadThread* t = pool_.getDownloadThread(b, s.getHostAddress());
    ASSERT_NE(t, nullptr);
    t->addDownloadTask(DownloadParameter(b.getLssFileId(), b, s), false);
  }

  pipelinefakes::PauseCountingClock clock_;
  platform::ScopedClock scoped_{clock_};
  testsupport::LogCapture log_;
  FtpTimeouts saved_;
  simlogger::SimLoggerWithFtp rig_{""};
  uint16_t sfpPort_ = 0;
  LogInstance owner_{"logger1", "download"};
  Reports reports_;
  PoolListener listener_{reports_};
  // Declared last so that it is destroyed first, while the logger, the listener and the reports it
  // uses still exist.
  DownloadThreadPool pool_{&owner_};
};

TEST_F(PipelineSfpFixture, LssBlocksOverSfpAndOthersOverFtpArriveByteExact) {
  ASSERT_TRUE(pool_.init({settings()}));
  const std::vector<uint64_t> sizes = {1, 4096, 4097, (3u << 20) + 5, 20u << 20};
  // The ids run from 10 to 14, so that the id leads back to the index in sizes when the reports
  // are checked.
  for (size_t i = 0; i < sizes.size(); ++i) queue(serveLss(static_cast<int32_t>(10 + i), sizes[i]));
  std::string ftpContent(777777, '\0');
  for (size_t i = 0; i < ftpContent.size(); ++i) ftpContent[i] = static_cast<char>(i * 37 + (i >> 10));
  RdbTraceBlock plain;
  plain.FilePath = "/var/opt/ostrelin/data/";
  plain.FileName = "plain.qdt";
  plain.DataFileSize = ftpContent.size();
  // For a block without the LSS flag the file id is its full remote path, so it also says where
  // the server must find the file.
  testsupport::writeFile(rig_.ftp().local(plain.getLssFileId()), ftpContent);
  queue(plain);

  ASSERT_TRUE(reports_.waitFinished(sizes.size() + 1));
  pool_.stopThreads();
  for (const auto& f : reports_.finishedFiles()) {
    EXPECT_EQ(f.result, 0) << f.fileId;
    if (f.fileId == plain.getLssFileId()) {
      EXPECT_EQ(Md5Digest::of(f.bytes.data(), f.bytes.size()), Md5Digest::of(ftpContent.data(), ftpContent.size()));
    } else {
      // File id "12" gives index 2 and so 4097 bytes. The reports may come in any order.
      EXPECT_EQ(f.bytes.size(), sizes[std::stoul(f.fileId) - 10]) << f.fileId;
      EXPECT_TRUE(isSfpContent(f.bytes, kSeed)) << f.fileId;
    }
  }
}

TEST_F(PipelineSfpFixture, RefusedFirstRequestIsFetchedAgain) {
  ASSERT_TRUE(pool_.init({settings()}));
  ASSERT_TRUE(rig_.logger().sfp("fault nack"));
  queue(serveLss(5, 100000));
  ASSERT_TRUE(reports_.waitFinished(1));
  const auto f = reports_.finishedFiles()[0];
  EXPECT_EQ(f.result, 0);
  EXPECT_TRUE(isSfpContent(f.bytes, kSeed));
  // Proves that the refusal took place; without it the test would also pass if the fault had never
  // been applied.
  EXPECT_FALSE(rig_.logger().linesStartingWith("SFP REFUSED ").empty());
}

// A logger that answers every request of a file with a local error is given up after a
// bounded number of attempts, and the failure is reported.
TEST_F(PipelineSfpFixture, PersistentLocalErrorEndsWithAReportedFailure) {
  ASSERT_TRUE(pool_.init({settings()}));
  // Nothing in this test clears the fault and the listener is left willing to retry, so the end
  // must come from the download's own limit on attempts.
  ASSERT_TRUE(rig_.logger().sfp("fault localerror 1000"));
  queue(serveLss(6, 50000));
  ASSERT_TRUE(reports_.waitFinished(1));
  EXPECT_EQ(reports_.finishedFiles()[0].result, DownloadFileTask::kResultReadFailed);
  EXPECT_TRUE(log_.contains("Failed to download lss6.qdt"));
}

TEST_F(PipelineSfpFixture, ClientPoolLendsTheSfpClientForLssBlocks) {
  FTPClientPool clients(2, &owner_, false);
  ASSERT_TRUE(clients.connect({settings()}));
  const RdbTraceBlock b = serveLss(8, (1u << 20) + 3);
  {
    auto lease = clients.acquireSFPClient(settings().getHostAddress());
    ASSERT_TRUE(lease);
    DownloadFileTask task(b.getLssFileId(), lease.get(), b, &owner_);
    MemoryCache cache;
    // An ASSERT, because the content of the cache means something only after a result of 0.
    ASSERT_EQ(task.downloadFile(cache), 0);
    EXPECT_EQ(cache.getSize(), b.DataFileSize);
    EXPECT_TRUE(isSfpContent(pipelinefakes::bytesOf(cache), kSeed));
  }
  clients.disconnectAll();
}

}  // namespace
}  // namespace DownloadPipelineSfpTest

/*
 * Runs a DownloadThreadPool against a local FTP server and checks the outcome of each block. A
 * test serves a file, initialises the pool, and queues the block on the thread the pool picks. The
 * pool's listener then records results and events in Reports, which the test waits on with a
 * limit. Faults are mostly set after init, so that connecting succeeds and only the transfer meets
 * them. Content is compared by MD5, with the expected digests kept under the block's file id. The
 * last test leaves out the download threads and borrows clients straight from an FTPClientPool.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>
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
#include "support/TempDir.h"

// The pipeline against the simulated logger's FTP server: every file arrives byte-exact, or
// with the result its fault calls for.
namespace DownloadPipelineFtpTest {
namespace {

using pipelinefakes::Reports;
using testsupport::FtpDown;
using testsupport::FtpFaults;
using testsupport::FtpTestServer;

// The trailing slash is needed: serve() appends the file name directly to this string.
constexpr char kFolder[] = "/var/opt/ostrelin/data/blocks/";

using PoolListener = pipelinefakes::RecordingPoolListener;

// Members are destroyed in reverse order of declaration, so pool_ must stay last: it holds
// pointers to owner_ and listener_, and its threads talk to server_ until they end.
class PipelineFtpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ftpTimeouts();
    // The time-outs are global state, in seconds. Short ones keep the fault tests quick, and
    // TearDown puts the saved values back for other tests.
    setFtpTimeouts(FtpTimeouts{2, 2, 2});
    seed_ = std::random_device{}();
    rng_.seed(seed_);
    // RecordProperty gets the seed as an int, so a seed above 2147483647 shows up negative there:
    // 4294967295 is recorded as -1. The failure messages print the unsigned value.
    RecordProperty("seed", static_cast<int>(seed_));
    pool_.setListener(&listener_);
  }
  void TearDown() override { setFtpTimeouts(saved_); }

  FtpConnectionSettings settings() const {
    return FtpConnectionSettings("127.0.0.1", FtpTestServer::kUser, FtpTestServer::kPassword, server_.port(), "", 0);
  }

  // Serves a file of random bytes and returns its block; the digest is kept by file id.
  RdbTraceBlock serve(const std::string& name, size_t size) {
    // A size of 0 is allowed: the loop does not run and an empty file is written. Otherwise each
    // byte is the low eight bits of one generator value.
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(rng_());
    testsupport::writeFile(server_.local(std::string(kFolder) + name), content);
    RdbTraceBlock b;
    b.FilePath = kFolder;
    b.FileName = name;
    b.DataFileSize = size;
    // The path and name must be set before this line, because the id of a block without the LSS
    // flag is made from them.
    digests_[b.getLssFileId()] = Md5Digest::of(content.data(), content.size());
    return b;
  }

  // Needs a pool whose init succeeded, since an unknown address gives no thread. A failed ASSERT
  // here leaves only this helper; the calling test runs on and fails later, when no report
  // arrives.
  void queue(const RdbTraceBlock& b) {
    const FtpConnectionSettings s = settings();
    DownloadThread* t = pool_.getDownloadThread(b, s.getHostAddress());
    ASSERT_NE(t, nullptr);
    t->addDownloadTask(DownloadParameter(b.getLssFileId(), b, s), false);
  }

  std::string digestOf(const pipelinefakes::Finished& f) const { return Md5Digest::of(f.bytes.data(), f.bytes.size()); }

  pipelinefakes::PauseCountingClock clock_;
  // Bound to clock_, so clock_ has to be declared first and destroyed last.
  platform::ScopedClock scoped_{clock_};
  testsupport::LogCapture log_;
  FtpTimeouts saved_;
  uint32_t seed_ = 0;
  std::mt19937 rng_;
  FtpTestServer server_;
  std::map<std::string, std::string> digests_;
  LogInstance owner_{"logger1", "download"};
  Reports reports_;
  PoolListener listener_{reports_};
  DownloadThreadPool pool_{&owner_};
};

TEST_F(PipelineFtpFixture, EveryBlockArrivesByteExact) {
  ASSERT_TRUE(pool_.init({settings()}));
  // The sizes sit on and around 4096-byte borders: nothing, one byte, one short of 4096, three
  // times 4096 plus 7 (12295), exactly 16 times 4096, and two files of several megabytes, one of
  // them with 3 odd bytes at the end.
  const std::vector<size_t> sizes = {0, 1, 4095, 4096 * 3 + 7, 3u << 20, (10u << 20) + 3, 65536};
  for (size_t i = 0; i < sizes.size(); ++i) queue(serve("block" + std::to_string(i) + ".qdt", sizes[i]));
  ASSERT_TRUE(reports_.waitFinished(sizes.size()));
  // Stopping the threads first means that isIdle below is not asked while a thread that has just
  // reported is still winding up.
  pool_.stopThreads();
  for (const auto& f : reports_.finishedFiles()) {
    EXPECT_EQ(f.result, 0) << f.fileId << " seed " << seed_;
    // Reports may come in a different order from the queue, so the digest is looked up by id. An
    // id that was never served yields an empty string and fails the comparison.
    EXPECT_EQ(digestOf(f), digests_[f.fileId]) << f.fileId << " seed " << seed_;
    EXPECT_EQ(f.attempts, 1u);
  }
  EXPECT_TRUE(pool_.isIdle());
}

TEST_F(PipelineFtpFixture, MissingFileGives9) {
  ASSERT_TRUE(pool_.init({settings()}));
  RdbTraceBlock b = serve("there.qdt", 10);
  // The server holds there.qdt; only the block is renamed, so the request names a file that does
  // not exist.
  b.FileName = "gone.qdt";
  queue(b);
  ASSERT_TRUE(reports_.waitFinished(1));
  EXPECT_EQ(reports_.finishedFiles()[0].result, 9);
}

TEST_F(PipelineFtpFixture, ConnectionDroppedMidFileIsFetchedAgainWhole) {
  ASSERT_TRUE(pool_.init({settings()}));
  FtpFaults drop;
  // 100000 lies well inside the 1048576 bytes of the file, so the first attempt has received data
  // when it fails. The digest check then shows that none of those bytes were left in front of the
  // second copy.
  drop.dataFaults.push_back({"RETR", "drop", 100000});
  server_.setFaults(drop);
  // The failed attempt is judged on a working connection; the logger is well again for the next.
  listener_.onStable = [&] { server_.setFaults(FtpFaults{}); };
  queue(serve("dropped.qdt", 1u << 20));
  ASSERT_TRUE(reports_.waitFinished(1));
  const auto f = reports_.finishedFiles()[0];
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(digestOf(f), digests_[f.fileId]) << "seed " << seed_;
  EXPECT_TRUE(log_.contains("Read remote file error on stable connection"));
}

TEST_F(PipelineFtpFixture, SlowLoggerStillDeliversTheWholeFile) {
  ASSERT_TRUE(pool_.init({settings()}));
  FtpFaults slow;
  // Slowness alone must not count as a failure: the result has to be 0 and all 60000 bytes must
  // match.
  slow.dataFaults.push_back({"RETR", "throttle", 1000, 400000});
  server_.setFaults(slow);
  queue(serve("slow.qdt", 60000));
  ASSERT_TRUE(reports_.waitFinished(1));
  const auto f = reports_.finishedFiles()[0];
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(digestOf(f), digests_[f.fileId]);
}

// A cancelled pool ends the transfer in progress at once: the logger stalls the file, and the
// block is reported cancelled long before the transfer's time-outs (a minute) would end it.
TEST_F(PipelineFtpFixture, CancelEndsAStalledTransferAtOnce) {
  setFtpTimeouts(FtpTimeouts{2, 60, 60});
  // If the reports waited as long as the transfer's own time-out, a pool that ignored the cancel
  // could still pass.
  static_assert(Reports::kWait < std::chrono::seconds(60));
  ASSERT_TRUE(pool_.init({settings()}));
  FtpFaults stall;
  stall.dataFaults.push_back({"RETR", "stall", 1000});
  server_.setFaults(stall);
  queue(serve("stalled.qdt", 100000));
  // The cancel has to hit a running transfer. A task that is still queued would be dropped without
  // a report, and waitFinished would wait in vain.
  ASSERT_TRUE(server_.waitForCommand("RETR"));
  pool_.cancel();
  ASSERT_TRUE(reports_.waitFinished(1));
  EXPECT_EQ(reports_.finishedFiles()[0].result, DownloadFileTask::kResultCancelled);
}

TEST_F(PipelineFtpFixture, RefusingLoggerFailsInitWithTheClientsCode) {
  // The server is shut before init here, so the failure comes from connecting and no block is
  // queued.
  server_.setDown(FtpDown::Close);
  EXPECT_FALSE(pool_.init({settings()}));
  std::string text;
  EXPECT_NE(pool_.getLastError(text), 0);
}

TEST_F(PipelineFtpFixture, LoggerGoneForGoodEndsWith6WhenTheListenerGivesUp) {
  ASSERT_TRUE(pool_.init({settings()}));
  server_.setDown(FtpDown::Close);
  // Set before the block is queued, because the listener is asked as soon as the transfer finds
  // the link broken.
  listener_.keepRetrying = false;
  queue(serve("lost.qdt", 1000));
  ASSERT_TRUE(reports_.waitFinished(1));
  EXPECT_EQ(reports_.finishedFiles()[0].result, 6);
  EXPECT_TRUE(reports_.waitEvent("broken " + settings().getHostAddress()));
}

TEST_F(PipelineFtpFixture, LoggerThatComesBackIsDownloadedFrom) {
  ASSERT_TRUE(pool_.init({settings()}));
  server_.setDown(FtpDown::Close);
  // The server comes back from inside the broken-link report, so the pool has surely noticed the
  // loss before it can recover. keepRetrying stays at its default, which lets the block wait.
  listener_.onBroken = [&] { server_.setDown(FtpDown::Up); };
  queue(serve("back.qdt", 300000));
  ASSERT_TRUE(reports_.waitFinished(1));
  const auto f = reports_.finishedFiles()[0];
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(digestOf(f), digests_[f.fileId]);
}

// A logger that restarts while a block is being fetched: its FTP server goes down with it, the
// pool reports the broken link, and the block arrives whole once the logger is back.
TEST(PipelineAcrossRestart, BlockArrivesWholeAfterTheLoggerIsBack) {
  pipelinefakes::PauseCountingClock clock;
  platform::ScopedClock scoped(clock);
  const FtpTimeouts saved = ftpTimeouts();
  setFtpTimeouts(FtpTimeouts{2, 2, 2});
  simlogger::SimLoggerWithFtp rig("");
  const FtpConnectionSettings s("127.0.0.1", FtpTestServer::kUser, FtpTestServer::kPassword, rig.ftp().port(), "", 0);
  std::string content(500000, '\0');
  // The low byte of i * 131 repeats every 256 bytes, so the second term shifts the pattern by one
  // every 2048 bytes: offset 0 holds 0, offset 256 holds 0 again, offset 2048 holds 1. The whole
  // pattern repeats only after 524288 bytes, more than the file has, so a lost or swapped piece
  // changes the digest.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 + (i >> 11));
  testsupport::writeFile(rig.ftp().local(std::string(kFolder) + "r.qdt"), content);
  RdbTraceBlock b;
  b.FilePath = kFolder;
  b.FileName = "r.qdt";
  b.DataFileSize = content.size();

  Reports reports;
  PoolListener listener(reports);
  // This command is what brings the logger back, so recovery cannot come before the broken link is
  // reported.
  listener.onBroken = [&] { rig.logger().command("up"); };
  LogInstance owner("logger1", "download");
  DownloadThreadPool pool(&owner);
  pool.setListener(&listener);
  ASSERT_TRUE(pool.init({s}));
  ASSERT_TRUE(rig.logger().command("restart never ftp close"));
  // The block is queued only once the logger is down, so its first attempt is certain to meet the
  // broken link.
  ASSERT_TRUE(rig.logger().waitForDown());
  pool.getDownloadThread(b, s.getHostAddress())->addDownloadTask(DownloadParameter(b.getLssFileId(), b, s), false);
  ASSERT_TRUE(reports.waitFinished(1));
  pool.stopThreads();
  const auto f = reports.finishedFiles()[0];
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(Md5Digest::of(f.bytes.data(), f.bytes.size()), Md5Digest::of(content.data(), content.size()));
  EXPECT_TRUE(reports.waitEvent("broken " + s.getHostAddress()));
  setFtpTimeouts(saved);
}

TEST_F(PipelineFtpFixture, ClientPoolServesConcurrentLoadersByteExact) {
  FTPClientPool clients(2, &owner_, false);
  ASSERT_TRUE(clients.connect({settings()}));
  std::vector<RdbTraceBlock> blocks;
  // The sizes run from 50000 to 89595 and all differ, so a loader that received another loader's
  // file would be noticed.
  for (int i = 0; i < 6; ++i) blocks.push_back(serve("seq" + std::to_string(i), 50000 + 7919 * i));
  std::vector<std::future<std::string>> loads;
  // Each loader keeps a reference to an element of blocks, so the vector must not grow or shrink
  // once the first one has started.
  for (const RdbTraceBlock& b : blocks)
    loads.push_back(std::async(std::launch::async, [&clients, &b, this] {
      auto lease = clients.acquireFTPClient(settings().getHostAddress());
      // The error texts can never equal a digest, so the comparison below fails and prints the
      // cause.
      if (!lease) return std::string("no client");
      DownloadFileTask task(b.getLssFileId(), lease.get(), b, &owner_);
      MemoryCache cache;
      if (task.downloadFile(cache) != 0) return std::string("failed");
      const std::vector<uint8_t> bytes = pipelinefakes::bytesOf(cache);
      return Md5Digest::of(bytes.data(), bytes.size());
    }));
  // get() waits for each loader, so every lease has been given back before disconnectAll.
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(loads[i].get(), digests_[blocks[i].getLssFileId()]) << i;
  clients.disconnectAll();
}

}  // namespace
}  // namespace DownloadPipelineFtpTest

/*
 * Checks the pool's own decisions with fake clients in place of real connections: which threads it
 * makes for a logger, which thread gets a block, how it cancels, and how it answers broken links.
 * The factory makes the clients during init, so its setUp hook and its failures must be set before
 * that call; afterwards it tells what was made, connected and tested. A Gate holds chosen
 * downloads in progress, which keeps the queues steady while routing is examined. Reports collects
 * what the pool passes to its listener, and tests wait on it instead of sleeping.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PipelineFakes.h"
#include "PipelineRecorders.h"
#include "common/HiddenSettings.h"
#include "communication/ftp/FtpTimeouts.h"
#include "download/DownloadFileTask.h"
#include "download/DownloadThreadPool.h"
#include "download/DownloadThreadPoolListener.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace DownloadThreadPoolTest {
namespace {

using pipelinefakes::FakeClient;
using pipelinefakes::FakeFactory;
using pipelinefakes::Gate;
using pipelinefakes::Outcome;
using pipelinefakes::Reports;

// Two reports meet when both are inside at once; a report alone gives up after kMeetWait.
class Meeting {
 public:
  static constexpr std::chrono::seconds kMeetWait{5};
  // Returns false only when the wait runs out. inside_ is never lowered, so one Meeting serves one
  // pair. If the two calls ran one after the other, the first would time out with a count of 1 and
  // return false, while the second would find 2 and return true at once. A single false therefore
  // means that the calls did not overlap.
  bool arriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++inside_;
    changed_.notify_all();
    const bool met = changed_.wait_for(lock, kMeetWait, [&] { return inside_ >= 2; });
    return met;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int inside_ = 0;
};

using PoolListener = pipelinefakes::RecordingPoolListener;

FtpConnectionSettings logger(const std::string& host, const std::string& sfpAddress, uint32_t ftpPort = 21) {
  return FtpConnectionSettings(host, "user", "pw", ftpPort, sfpAddress, 5000);
}

class PoolFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the path is set here; the file is not written until a test does so, and without it the
    // default settings apply.
    hidden_ = dir_.file("hidden.ini");
    setHiddenSettingsFilePath(hidden_);
    pool_.setListener(&listener_);
  }
  void TearDown() override { setHiddenSettingsFilePath(""); }

  pipelinefakes::PauseCountingClock clock_;
  platform::ScopedClock scoped_{clock_};
  testsupport::LogCapture log_;
  testsupport::TempDir dir_;
  std::string hidden_;
  LogInstance owner_{"client", "dl"};
  FakeFactory factory_;
  Reports reports_;
  PoolListener listener_{reports_};
  // Last member, so the pool and its threads are gone before the listener, the factory and the log
  // owner they use.
  DownloadThreadPool pool_{&owner_, factory_};
};

TEST_F(PoolFixture, ThreadSetsPerLoggerAndRepeatedAddressesSkipped) {
  ASSERT_TRUE(pool_.init({logger("127.0.0.1", "127.0.1.1"), logger("127.0.0.1", "127.0.1.9"),
                          logger("127.0.0.2", "")}));
  const auto made = factory_.made();
  std::vector<bool> kinds;
  for (const auto& m : made) kinds.push_back(m.sfp);
  // With an SFP address: SFP and FTP; without: SFP and two FTP.
  EXPECT_EQ(kinds, (std::vector<bool>{true, false, true, false, false}));
  std::vector<std::string> targets;
  for (const auto& c : factory_.connects()) targets.push_back(c.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"127.0.1.1:5000", "127.0.0.1:21", ":5000", "127.0.0.2:21",
                                               "127.0.0.2:21"}));
  // Several loggers: each thread's log names its logger.
  EXPECT_EQ(made[0].subName, "dl 127.0.1.1");
  EXPECT_EQ(made[1].subName, "dl 127.0.0.1");
  EXPECT_EQ(made[2].subName, "dl ");
  EXPECT_EQ(made[0].instance, "client");
}

TEST_F(PoolFixture, OneLoggerLogsUnderThePoolsOwnNames) {
  ASSERT_TRUE(pool_.init({logger("127.0.0.1", "127.0.1.1")}));
  // With a single logger there is nothing to tell apart, so no address is added to the name.
  for (const auto& m : factory_.made()) EXPECT_EQ(m.subName, "dl");
}

struct DelayCase {
  const char* label;
  bool jumbo;
  bool tenG;
  std::string hiddenIni;
  // In the order start, lower limit, upper limit; -1 is the upper limit when the settings give
  // none.
  SfpDelays expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DelayCase. It makes a failure show the label rather than the raw bytes of the struct.
void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.label; }

class SfpDelaysFromSettings : public PoolFixture, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(SfpDelaysFromSettings, SetOnTheSfpClientBeforeItConnects) {
  const DelayCase& c = GetParam();
  // Written before init, because that is when the delays are read and given to the client.
  if (!c.hiddenIni.empty()) testsupport::writeFile(hidden_, c.hiddenIni);
  pool_.setJumboFramesSupported(c.jumbo);
  pool_.set10GLinkSpeedActive(c.tenG);
  ASSERT_TRUE(pool_.init({logger("127.0.0.1", "127.0.1.1")}));
  // The logger gets an SFP and an FTP client, but only the SFP one is given delays.
  ASSERT_EQ(factory_.delays.size(), 1u);
  EXPECT_TRUE(factory_.delays[0].first->isSFPClient());
  EXPECT_EQ(factory_.delays[0].second, c.expected);
}

// Jumbo frames raise the defaults from 12 and 8 to 40 and 32. A value in the file replaces a
// default, but an active 10G link outranks both for the lower limit: in the third case neither the
// file's 20 nor the jumbo 32 is used but 0, while the start delay stays 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, SfpDelaysFromSettings,
    ::testing::Values(DelayCase{"defaults", false, false, "", {12, 8, -1}},
                      DelayCase{"jumbo_defaults", true, false, "", {40, 32, -1}},
                      DelayCase{"ten_g_forces_lower_0", true, true, "SFPLowerDelayLimit=20\n", {40, 0, -1}},
                      DelayCase{"hidden_settings_win", false, false,
                                "sfpStartDelay=30\nSFPLowerDelayLimit=20\nSFPUpperDelayLimit=90\n", {30, 20, 90}},
                      DelayCase{"empty_value_gives_default", false, false, "sfpStartDelay=\n", {12, 8, -1}}));

// The delays are read from the file on every call, so nothing may keep the first value: the same
// call gives 21 and then 22.
TEST_F(PoolFixture, ChangedSettingsFileTakesEffectAtTheNextDownload) {
  testsupport::writeFile(hidden_, "sfpStartDelay=21\n");
  EXPECT_EQ(DownloadThreadPool::sfpDelays(false, false).start, 21);
  testsupport::writeFile(hidden_, "sfpStartDelay=22\n");
  EXPECT_EQ(DownloadThreadPool::sfpDelays(false, false).start, 22);
}

TEST_F(PoolFixture, InitStopsAtTheFirstClientThatCannotConnect) {
  // Connections are made in the order SFP, FTP for each logger, so numbers 1 and 2 belong to the
  // first logger and number 3 is the second logger's SFP client.
  factory_.failConnectNumber = 3;  // the SFP client of the second logger
  factory_.failCode = 19;
  factory_.failText = "refused";
  EXPECT_FALSE(pool_.init({logger("127.0.0.1", "127.0.1.1"), logger("127.0.0.2", "127.0.1.2"),
                           logger("127.0.0.3", "127.0.1.3")}));
  std::string text;
  EXPECT_EQ(pool_.getLastError(text), 19);
  EXPECT_EQ(text, "refused");
  // Both clients of a logger are made before either is connected, hence 4 made but 3 connection
  // attempts, the failed one included.
  EXPECT_EQ(factory_.made().size(), 4u);
  EXPECT_EQ(factory_.connects().size(), 3u);  // the second logger's FTP client is not connected
  const RdbTraceBlock b = pipelinefakes::block("f", 1);
  EXPECT_NE(pool_.getDownloadThread(b, "127.0.0.1:21"), nullptr);
  // The second logger keeps its threads although its connection failed; the third was never
  // reached and has none.
  EXPECT_NE(pool_.getDownloadThread(b, "127.0.0.2:21"), nullptr);
  EXPECT_EQ(pool_.getDownloadThread(b, "127.0.0.3:21"), nullptr);
}

// The id serves as file name too, which lets a hook on the client recognise the task. The size of
// 8 matches the 8 bytes of the successful fake outcomes.
DownloadParameter task(const std::string& id, const FtpConnectionSettings& s) {
  return DownloadParameter(id, pipelinefakes::block(id, 8), s);
}

TEST_F(PoolFixture, RoutingPrefersTheSfpThreadForLssBlocksThenIdleThenShorterFtpQueues) {
  Gate gate;
  factory_.setUp = [&](FakeClient& c) {
    c.setFallback(Outcome{true, 8, 0, "", false, false});
    c.onAttempt = [&](const std::string& n) {
      // Only names that begin with "hold" stop at the gate; the others would run straight through
      // if a thread were free to take them.
      if (n.rfind("hold", 0) == 0) gate.pass(n);
    };
  };
  const FtpConnectionSettings noSfp = logger("127.0.0.2", "");
  const FtpConnectionSettings withSfp = logger("127.0.0.1", "127.0.1.1");
  ASSERT_TRUE(pool_.init({withSfp, noSfp}));
  const std::string a = "127.0.0.2:21";

  RdbTraceBlock lss = pipelinefakes::block("l", 8, true);
  RdbTraceBlock plain = pipelinefakes::block("p", 8);
  RdbTraceBlock plainWithMark = plain;
  plainWithMark.Comment = "lss0x12";  // no LSS block: the comment alone does not count
  // Asked at the address of the logger without an SFP address, which has an SFP thread all the
  // same.
  DownloadThread* sfp = pool_.getDownloadThread(lss, a);
  ASSERT_NE(sfp, nullptr);
  EXPECT_EQ(sfp->getKind(), DownloadThread::Kind::Sfp);
  DownloadThread* first = pool_.getDownloadThread(plainWithMark, a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getKind(), DownloadThread::Kind::Ftp);
  // An address that was not given to init yields null rather than some other logger's thread.
  EXPECT_EQ(pool_.getDownloadThread(plain, "127.0.0.9:21"), nullptr);

  // First thread busy: the idle second one.
  first->addDownloadTask(task("hold1", noSfp), false);
  // Waiting until the download has reached the gate makes sure that the task is running and no
  // longer queued when the next choice is made.
  ASSERT_TRUE(gate.waitArrived(1));
  DownloadThread* second = pool_.getDownloadThread(plain, a);
  ASSERT_NE(second, first);
  second->addDownloadTask(task("hold2", noSfp), false);
  ASSERT_TRUE(gate.waitArrived(2));
  // Queues 1 and 2: the first; 2 and 2: the second.
  first->addDownloadTask(task("q1", noSfp), false);
  second->addDownloadTask(task("q2", noSfp), false);
  second->addDownloadTask(task("q3", noSfp), false);
  EXPECT_EQ(pool_.getDownloadThread(plain, a), first);
  first->addDownloadTask(task("q4", noSfp), false);
  EXPECT_EQ(pool_.getDownloadThread(plain, a), second);
  EXPECT_FALSE(pool_.isIdle());
  // Files in progress count as well: hold1, hold2 and q1 to q4 make 6 files of 8 bytes, 48 in all.
  EXPECT_EQ(pool_.getQueuedBytes(), 6u * 8);

  // A logger with an SFP address has one FTP thread, busy or not.
  DownloadThread* only = pool_.getDownloadThread(plain, "127.0.0.1:21");
  only->addDownloadTask(task("hold3", withSfp), false);
  ASSERT_TRUE(gate.waitArrived(3));
  EXPECT_EQ(pool_.getDownloadThread(plain, "127.0.0.1:21"), only);

  gate.open();
  // Three held files and four queued ones. The gate must be open first, or none of them could
  // finish.
  ASSERT_TRUE(reports_.waitFinished(7));
  pool_.stopThreads();
  EXPECT_TRUE(pool_.isIdle());
}

TEST_F(PoolFixture, CancelCountsTheDroppedTasksOfEveryThread) {
  Gate gate;
  factory_.setUp = [&](FakeClient& c) {
    c.setFallback(Outcome{true, 8, 0, "", false, false});
    c.onAttempt = gate.hook();
  };
  const FtpConnectionSettings s = logger("127.0.0.2", "");
  ASSERT_TRUE(pool_.init({s}));
  DownloadThread* t = pool_.getDownloadThread(pipelinefakes::block("p", 8), s.getHostAddress());
  // All three go to the same thread, so a is held at the gate while b and c wait behind it.
  for (const char* n : {"a", "b", "c"}) t->addDownloadTask(task(n, s), false);
  ASSERT_TRUE(gate.waitArrived(1));
  pool_.cancel();
  // Only b and c count as dropped, since a is already in progress. Dropped tasks are not reported
  // as finished either, which is why the order below holds a alone.
  EXPECT_EQ(pool_.getDiscardedTaskCount(), 2u);
  gate.open();
  pool_.stopThreads();
  EXPECT_EQ(reports_.finishedOrder(), std::vector<std::string>{"a"});
}

// A file whose logger has gone keeps its thread busy as long as the listener lets it wait for
// the connection. A cancelled pool, and a pool that is destroyed, end it at once, as cancelled:
// neither waits for the connection nor downloads the files queued behind it.
TEST_F(PoolFixture, CancelAndDestructionEndTheFileInProgressAndDropTheQueue) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "cancelled, then stopped");
    // Each round has its own reports and listener, so the events of the first cannot satisfy the
    // waits of the second.
    Reports reports;
    PoolListener listener{reports};
    auto pool = std::make_unique<DownloadThreadPool>(&owner_, factory_);
    pool->setListener(&listener);
    factory_.setUp = [](FakeClient& c) {
      // Every attempt fails as not connected, the client's own check fails, and so does the pool's
      // link test below. The file can thus neither finish nor be judged on a working connection,
      // and it stays in progress.
      c.setFallback(Outcome{false, 0, FTP_NOT_CONNECTED, "gone", false, false});
      c.defaultCheck = false;
    };
    factory_.linkWorks = false;
    const FtpConnectionSettings s = logger("127.0.0.2", "");
    ASSERT_TRUE(pool->init({s}));
    DownloadThread* t = pool->getDownloadThread(pipelinefakes::block("p", 8), s.getHostAddress());
    for (const char* n : {"a", "b", "c"}) t->addDownloadTask(task(n, s), false);
    // The ending must meet a file that is already waiting for its logger, not one that has yet to
    // start.
    ASSERT_TRUE(reports.waitEvent("broken 127.0.0.2:21"));

    // Runs on a thread of its own, so that a pool that does not end gives a failed expectation
    // instead of blocking the test.
    auto ending = std::async(std::launch::async, [&] {
      if (destroy) {
        pool.reset();
      } else {
        pool->cancel();
        pool->stopThreads();
      }
    });
    // This must stay an EXPECT. Leaving the test here would skip the next line, and the destructor
    // of the future would then wait for a pool that nothing releases.
    EXPECT_EQ(ending.wait_for(Reports::kWait), std::future_status::ready) << "still waiting for the logger";
    listener.keepRetrying = false;  // lets a pool that still waits end
    ending.get();
    ASSERT_EQ(reports.finishedOrder(), std::vector<std::string>{"a"});
    EXPECT_EQ(reports.finishedFiles()[0].result, DownloadFileTask::kResultCancelled);
    pool.reset();
  }
}

TEST_F(PoolFixture, SfpTransferGivesUpOnlyWhenTheFtpLinkIsDownToo) {
  const FtpConnectionSettings s = logger("127.0.0.1", "127.0.1.1");
  ASSERT_TRUE(pool_.init({s}));
  DownloadThread* sfp = pool_.getDownloadThread(pipelinefakes::block("l", 8, true), s.getHostAddress());
  DownloadThread* ftp = pool_.getDownloadThread(pipelinefakes::block("p", 8), s.getHostAddress());
  // With the listener set to refuse, an answer of true shows that it was not asked.
  listener_.keepRetrying = false;

  EXPECT_TRUE(pool_.onConnectionBroken(sfp->getId()));  // FTP link works: the listener is not asked
  EXPECT_EQ(factory_.linkChecks.load(), 1);
  // The test made during a broken-link report uses a time-out of 1 second, not the configured
  // connect time-out.
  EXPECT_EQ(factory_.lastLinkTimeout.load(), 1);
  EXPECT_TRUE(reports_.events().empty());

  factory_.linkWorks = false;
  // The FTP link now fails its test too: the FTP thread is marked broken and the listener decides,
  // with its refusal passed on to the SFP transfer.
  EXPECT_FALSE(pool_.onConnectionBroken(sfp->getId()));
  EXPECT_TRUE(ftp->isConnectionBroken());
  // Once marked broken, no further test: straight to the listener.
  EXPECT_FALSE(pool_.onConnectionBroken(ftp->getId()));
  EXPECT_EQ(factory_.linkChecks.load(), 2);
  // Both reports name the logger by its FTP address, although the first came from the SFP thread.
  EXPECT_EQ(reports_.events(), (std::vector<std::string>{"broken 127.0.0.1:21", "broken 127.0.0.1:21"}));

  // An unknown thread id gets true, so the caller goes on, and no event is recorded.
  EXPECT_TRUE(pool_.onConnectionBroken(999999));  // not one of the pool's threads
  pool_.onConnectionStable(sfp->getId());
  EXPECT_EQ(reports_.events().back(), "stable 127.0.0.1:21");
}

// Two threads of one pool that report at once are answered side by side: neither the
// second-long link test nor the listener's answer runs under the pool's lock.
TEST_F(PoolFixture, ConnectionReportsDoNotWaitForEachOther) {
  const FtpConnectionSettings s = logger("127.0.0.2", "");
  ASSERT_TRUE(pool_.init({s}));
  DownloadThread* sfp = pool_.getDownloadThread(pipelinefakes::block("l", 8, true), s.getHostAddress());
  DownloadThread* ftp = pool_.getDownloadThread(pipelinefakes::block("p", 8), s.getHostAddress());

  {  // link tests
    Meeting meeting;
    // Atomic, because either of the two reporting threads may write it.
    std::atomic<bool> met{true};
    factory_.onLinkCheck = [&] {
      if (!meeting.arriveAndWait()) met = false;
    };
    auto one = std::async(std::launch::async, [&] { return pool_.onConnectionBroken(sfp->getId()); });
    auto two = std::async(std::launch::async, [&] { return pool_.onConnectionBroken(ftp->getId()); });
    EXPECT_TRUE(one.get());
    EXPECT_TRUE(two.get());
    EXPECT_TRUE(met);
    // The hook refers to locals of this block, so it has to be cleared before they go, and only
    // after both calls have returned.
    factory_.onLinkCheck = nullptr;
  }
  {  // listener answers
    Meeting meeting;
    std::atomic<bool> met{true};
    listener_.onBroken = [&] {
      if (!meeting.arriveAndWait()) met = false;
    };
    // A thread already marked broken skips the link test, so both reports go straight to the
    // listener and meet there.
    ftp->setConnectionBroken(true);
    auto one = std::async(std::launch::async, [&] { return pool_.onConnectionBroken(sfp->getId()); });
    auto two = std::async(std::launch::async, [&] { return pool_.onConnectionBroken(ftp->getId()); });
    EXPECT_TRUE(one.get());
    EXPECT_TRUE(two.get());
    EXPECT_TRUE(met);
    listener_.onBroken = nullptr;
  }
}

TEST_F(PoolFixture, ReportsReachTheListener) {
  const FtpConnectionSettings s = logger("127.0.0.1", "127.0.1.1");
  // One scripted failure: the first attempt ends with code 22 and its text, and the next falls
  // back to the fake's default. Both clients get it, but only the SFP thread is given work, so a
  // single error is reported, ahead of the finish.
  factory_.setUp = [](FakeClient& c) { c.push(Outcome{false, 0, 22, "sfp reader ended", false, false}); };
  ASSERT_TRUE(pool_.init({s}));
  DownloadThread* sfp = pool_.getDownloadThread(pipelinefakes::block("l", 8, true), s.getHostAddress());
  sfp->addDownloadTask(DownloadParameter("31", pipelinefakes::block("l", 8, true), s), false);
  ASSERT_TRUE(reports_.waitFinished(1));
  EXPECT_EQ(reports_.events(), (std::vector<std::string>{"error sfp reader ended " + std::to_string(sfp->getId()),
                                                         "finished 31"}));
  // The pool passes the question on to its listener; its own cancel() is not called here.
  listener_.cancelled = true;
  EXPECT_TRUE(pool_.isDownloadCancelled());
}

TEST_F(PoolFixture, EmptyPoolIsIdleAndHasNoConnection) {
  EXPECT_TRUE(pool_.isIdle());
  // A pool without threads has nothing to test, which counts as no connection.
  EXPECT_FALSE(pool_.checkConnection());
  EXPECT_EQ(pool_.getDiscardedTaskCount(), 0u);
}

TEST_F(PoolFixture, PoolConnectionTestUsesTheConfiguredConnectTimeOut) {
  ASSERT_TRUE(pool_.init({logger("127.0.0.1", "127.0.1.1")}));
  factory_.linkWorks = false;
  EXPECT_FALSE(pool_.checkConnection());
  // Asking the pool directly uses the configured time-out, unlike the 1-second test made when a
  // transfer reports a broken link.
  EXPECT_EQ(factory_.lastLinkTimeout.load(), ftpTimeouts().connectTimeOut);
}

TEST(TenGigabitLink, LoggerVersionsFromTheMinimumOn) {
  struct Case {
    const char* version;
    bool supported;
  };
  for (const Case& c : {Case{"5.0.0.39", false}, Case{"5.0", false}, Case{"4.9.9.99", false},
                        Case{"5.0.0.40", true}, Case{"5.0.0.40.1", true}, Case{"5.1", true}, Case{"10.0", true}}) {
    EXPECT_EQ(DownloadThreadPool::supports10GLinkSpeed(false, c.version), c.supported) << c.version;
    EXPECT_TRUE(DownloadThreadPool::supports10GLinkSpeed(true, c.version)) << c.version;
  }
  EXPECT_EQ(DownloadThreadPool::getMinimum10GLoggerVersion(false), "5.0.0.40");
  EXPECT_EQ(DownloadThreadPool::getMinimum10GLoggerVersion(true), "-1");
}

}  // namespace
}  // namespace DownloadThreadPoolTest

/*
 * Runs FTP and SFP download threads against scripted clients, so the test chooses each transfer's
 * outcome and no network is involved. A task goes from the test into a thread's queue, the worker
 * has the fake client transfer it, and the listener hands the result to a recorder that the test
 * waits on and reads. Tests that depend on what is queued first hold the worker inside a transfer
 * with a gate, add the remaining tasks, and then open the gate. Assertions on order therefore rest
 * on events, not on timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "PipelineFakes.h"
#include "PipelineRecorders.h"
#include "client/base/KRNXClientException.h"
#include "download/DownloadThread.h"
#include "download/DownloadThreadListener.h"
#include "download/FTPDownloadThread.h"
#include "download/SFPDownloadThread.h"
#include "platform/StructuredExceptionWrapper.h"
#include "support/LogCapture.h"

namespace DownloadThreadTest {
namespace {

using pipelinefakes::FakeClient;
using pipelinefakes::FakeFactory;
using pipelinefakes::Gate;
using pipelinefakes::Outcome;
using pipelinefakes::Reports;

// Turns callbacks into text events, so a test can compare kinds, arguments and order as one list
// of strings. It keeps only a reference, so the recorder has to outlive it.
class Listener : public DownloadThreadListener {
 public:
  explicit Listener(Reports& r) : reports_(r) {}
  void onDownloadFinished(DownloadParameter p, MemoryCache* data, int result) override {
    // The thrower has to leave by an exception, because data is already deleted when it runs.
    // Nothing is recorded as finished then, so such a test has to wait for the error event
    // instead.
    if (thrower) {
      delete data;  // the listener owns it, also when it fails
      thrower();
    }
    reports_.finished(p, data, result);
  }
  bool onConnectionBroken(unsigned id) override {
    reports_.event("broken " + std::to_string(id));
    return keepRetrying;
  }
  void onConnectionStable(unsigned id) override { reports_.event("stable " + std::to_string(id)); }
  bool isDownloadCancelled() override { return false; }
  void onDownloadThreadError(const std::string& text, unsigned) override { reports_.event("error " + text); }

  bool keepRetrying = true;
  std::function<void()> thrower;

 private:
  Reports& reports_;
};

// The default size of 8 equals the 8 bytes of the fallback outcome set in makeThread, so such a
// task passes the size check. A task with another size needs its own scripted outcome.
DownloadParameter task(const std::string& id, uint64_t size = 8) {
  return DownloadParameter(id, pipelinefakes::block(id, size), FtpConnectionSettings());
}

// A thread made in a test body is a local, so it is destroyed before these members, which it
// refers to through the listener, the factory and the lock.
class DownloadThreadFixture : public ::testing::Test {
 protected:
  // An FTP thread on a scripted client that delivers every file whole.
  std::unique_ptr<DownloadThread> makeThread(DownloadThread::Kind kind = DownloadThread::Kind::Ftp) {
    std::unique_ptr<DownloadThread> t;
    if (kind == DownloadThread::Kind::Ftp)
      t = std::make_unique<FTPDownloadThread>(owner_, factory_);
    else
      t = std::make_unique<SFPDownloadThread>(owner_, &sfpLock_, factory_);
    // The cast holds because factory_ supplies the clients. Each call overwrites client_, so it
    // belongs to the thread made last.
    client_ = static_cast<FakeClient*>(t->getClient());
    client_->setFallback(Outcome{true, 8, 0, "", false, false});
    t->addListener(&listener_);
    return t;
  }

  pipelinefakes::PauseCountingClock clock_;
  // Built from clock_, so it must stay declared after it; destruction in reverse order then ends
  // it before the clock.
  platform::ScopedClock scoped_{clock_};
  testsupport::LogCapture log_;
  LogInstance owner_{"logger7", "dl"};
  FakeFactory factory_;
  std::mutex sfpLock_;
  Reports reports_;
  Listener listener_{reports_};
  FakeClient* client_ = nullptr;
};

// Adding at the front gives x,a,b,c and then y,x,a,b,c, so the later front insertion runs first.
// "first" is already being transferred and cannot be overtaken.
TEST_F(DownloadThreadFixture, FrontInsertionsOvertakeTheQueueNewestFirst) {
  auto t = makeThread();
  Gate gate;
  client_->onAttempt = [&](const std::string& n) {
    if (n == "first") gate.pass(n);
  };
  t->addDownloadTask(task("first"), false);
  ASSERT_TRUE(gate.waitArrived(1));
  for (const char* n : {"a", "b", "c"}) t->addDownloadTask(task(n), false);
  t->addDownloadTask(task("x"), true);
  t->addDownloadTask(task("y"), true);
  EXPECT_EQ(t->getQueueSize(), 5u);
  // Five queued files plus the one in transfer, 8 bytes each, make 48.
  EXPECT_EQ(t->getQueuedBytes(), 6u * 8);  // the current file counts
  EXPECT_FALSE(t->isIdle());
  gate.open();
  ASSERT_TRUE(reports_.waitFinished(6));
  EXPECT_EQ(reports_.finishedOrder(), (std::vector<std::string>{"first", "y", "x", "a", "b", "c"}));
  EXPECT_TRUE(log_.contains("Started FTP download thread for IP 127.0.0.1 - Thread-ID = "));
}

TEST_F(DownloadThreadFixture, CancelDiscardsTheQueueButFinishesTheCurrentFile) {
  auto t = makeThread();
  Gate gate;
  client_->onAttempt = gate.hook();
  t->addDownloadTask(task("current"), false);
  // Without this wait "current" could still be in the queue when cancel comes, and it would be
  // discarded with the other five.
  ASSERT_TRUE(gate.waitArrived(1));
  for (int i = 0; i < 5; ++i) t->addDownloadTask(task("q" + std::to_string(i)), false);
  t->cancel();
  EXPECT_EQ(t->getDiscardedTaskCount(), 5u);
  t->addDownloadTask(task("late"), false);
  EXPECT_EQ(t->getQueueSize(), 0u);
  gate.open();
  // After cancel the worker still has to be stopped and joined; only then is the list of finished
  // files final.
  t->stop();
  t->joinThread();
  EXPECT_EQ(reports_.finishedOrder(), std::vector<std::string>{"current"});
  EXPECT_EQ(reports_.finishedFiles()[0].result, 0);
  EXPECT_TRUE(t->isIdle());
}

TEST_F(DownloadThreadFixture, StopLetsTheQueueDrainFirst) {
  auto t = makeThread();
  Gate gate;
  client_->onAttempt = [&](const std::string& n) {
    if (n == "a") gate.pass(n);
  };
  for (const char* n : {"a", "b", "c", "d"}) t->addDownloadTask(task(n), false);
  ASSERT_TRUE(gate.waitArrived(1));
  t->stop();
  // isRunning turns false with the stop request, while the worker is still held in "a" and has b,
  // c and d to do.
  EXPECT_FALSE(t->isRunning());
  gate.open();
  t->joinThread();
  EXPECT_EQ(reports_.finishedOrder(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Both files are recorded with 100 bytes. Receiving 150 counts as success, while 50 gives result
// 10 and still delivers the 50 bytes to the listener.
TEST_F(DownloadThreadFixture, ShortFileGives10WithItsDataLongerOne0AndEachCountsOneAttempt) {
  auto t = makeThread();
  client_->push(Outcome{true, 150, 0, "", false, false});  // longer than recorded
  // Four short outcomes are scripted, so a repeated transfer of this file would again bring 50
  // bytes and not the fallback's 8.
  for (int i = 0; i < 4; ++i) client_->push(Outcome{true, 50, 0, "", false, false});  // stays short
  t->addDownloadTask(task("long", 100), false);
  t->addDownloadTask(task("short", 100), false);
  ASSERT_TRUE(reports_.waitFinished(2));
  const auto files = reports_.finishedFiles();
  EXPECT_EQ(files[0].result, 0);
  EXPECT_EQ(files[0].bytes.size(), 150u);
  EXPECT_EQ(files[1].result, 10);
  EXPECT_EQ(files[1].bytes.size(), 50u);
  EXPECT_EQ(files[0].attempts, 1u);
  EXPECT_EQ(files[1].attempts, 1u);
  EXPECT_TRUE(log_.contains("Failed to download short - Invalid file size"));
}

// The hook is a free function without state of its own, so its switch is a global. It is atomic
// because the test thread flips it while the worker runs the hook.
std::atomic<bool> g_refuseReservations{false};
void refuseWhileSet(uint64_t) {
  if (g_refuseReservations) throw std::bad_alloc();
}

TEST_F(DownloadThreadFixture, NoBufferGives89WithoutDataAndTheNextFileGoesOn) {
  auto t = makeThread();
  Gate gate;
  client_->onAttempt = [&](const std::string& n) {
    if (n == "held") gate.pass(n);
  };
  // The worker waits in "held" while the refusal is switched on for the next buffer.
  t->addDownloadTask(task("held"), false);
  ASSERT_TRUE(gate.waitArrived(1));
  MemoryCache::setReserveHook(&refuseWhileSet);
  g_refuseReservations = true;
  t->addDownloadTask(task("nomem"), false);
  // "held" already has its buffer; the refusal hits the buffer of "nomem".
  gate.open();
  // The refusal may be lifted only after "nomem" is finished; switched off earlier, its buffer
  // could still be granted.
  ASSERT_TRUE(reports_.waitFinished(2));
  g_refuseReservations = false;
  MemoryCache::setReserveHook(nullptr);
  t->addDownloadTask(task("after"), false);
  ASSERT_TRUE(reports_.waitFinished(3));
  const auto files = reports_.finishedFiles();
  EXPECT_EQ(files[1].fileId, "nomem");
  EXPECT_EQ(files[1].result, 89);
  EXPECT_FALSE(files[1].hasData);
  EXPECT_EQ(files[2].result, 0);
  EXPECT_TRUE(log_.contains("KRNX_BAD_ALLOC: nomem"));
}

// The script fails with code 22, but the file is finished with 101, and the client's text arrives
// as a separate error event ahead of it.
TEST_F(DownloadThreadFixture, ClientThreadFailureIsReportedBeforeTheFile) {
  auto t = makeThread(DownloadThread::Kind::Sfp);
  client_->push(Outcome{false, 0, 22, "reader died", false, false});
  t->addDownloadTask(task("f"), false);
  ASSERT_TRUE(reports_.waitFinished(1));
  EXPECT_EQ(reports_.events(), (std::vector<std::string>{"error reader died", "finished f"}));
  EXPECT_EQ(reports_.finishedFiles()[0].result, 101);
}

TEST_F(DownloadThreadFixture, ExceptionOnTheWorkerEndsItAndIsReported) {
  struct Case {
    const char* label;
    std::function<void()> thrower;
    const char* event;
    const char* line;  // null: none expected
  };
  // Only code 101 passes its text on: "proxy gone" reaches the listener, while the text of code 51
  // is dropped and the event is "error " with nothing after it.
  const std::vector<Case> cases = {
      {"client_error_101_carries_its_text", [] { throw KRNXClientException(101, "proxy gone"); }, "error proxy gone",
       nullptr},
      {"other_client_error_no_text", [] { throw KRNXClientException(51, "not shown"); }, "error ", nullptr},
      {"structured_exception", [] { throw StructuredExceptionWrapper(11); }, "error ",
       "Unhandled Exception occurred - create mini dump"},
      {"anything_else", [] { throw 42; }, "error ", "Unhandled Exception occurred"},
  };
  for (const Case& c : cases) {
    // Recorder and listener are new in each round and declared before the thread, so they outlive
    // it and no event carries over from the case before.
    Reports reports;
    Listener listener(reports);
    listener.thrower = c.thrower;
    auto t = std::unique_ptr<DownloadThread>(new FTPDownloadThread(owner_, factory_));
    static_cast<FakeClient*>(t->getClient())->setFallback(Outcome{true, 8, 0, "", false, false});
    t->addListener(&listener);
    // Drops the lines of earlier rounds. The text expected in the last case is also the beginning
    // of the structured exception's line, so an old line would satisfy it.
    log_.take();
    t->addDownloadTask(task("f"), false);
    ASSERT_TRUE(reports.waitEvent(c.event)) << c.label;
    // The worker has ended: a later task stays queued until the pool cancels.
    t->addDownloadTask(task("g"), false);
    t->stop();
    t->joinThread();
    // The worker took "f" and ended on its exception, so "g" is the one task left; cancel then
    // empties the queue and makes the thread idle.
    EXPECT_EQ(t->getQueueSize(), 1u) << c.label;
    if (c.line != nullptr) {
      EXPECT_TRUE(log_.contains(c.line)) << c.label;
    }
    t->cancel();
    EXPECT_TRUE(t->isIdle()) << c.label;
  }
}

TEST_F(DownloadThreadFixture, NumbersRiseAcrossThreads) {
  auto a = makeThread();
  auto b = makeThread(DownloadThread::Kind::Sfp);
  auto c = makeThread();
  // Only a lower bound, since threads made by earlier tests in the same process may have used up
  // numbers. The steps of one show that FTP and SFP threads share the numbering.
  EXPECT_GE(a->getId(), 1u);
  EXPECT_EQ(b->getId(), a->getId() + 1);
  EXPECT_EQ(c->getId(), b->getId() + 1);
  // The SFP client is named for its log lines; FTP clients are not.
  const auto made = factory_.made();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[1].name, "Download");
  EXPECT_TRUE(made[1].sfp);
  EXPECT_EQ(made[0].subName, "dl");
}

// The reports are called directly, without a transfer. The return value of the broken report is
// the listener's answer, so keepRetrying = false comes back as false.
TEST_F(DownloadThreadFixture, BrokenFlagFollowsTheTransferReports) {
  auto t = makeThread();
  EXPECT_FALSE(t->isConnectionBroken());
  EXPECT_TRUE(t->onFileTransferConnectionBroken("127.0.0.1:21"));
  EXPECT_TRUE(t->isConnectionBroken());
  t->onFileTransferConnectionStable("127.0.0.1:21");
  EXPECT_FALSE(t->isConnectionBroken());
  listener_.keepRetrying = false;
  EXPECT_FALSE(t->onFileTransferConnectionBroken("127.0.0.1:21"));
  const std::string id = std::to_string(t->getId());
  EXPECT_EQ(reports_.events(), (std::vector<std::string>{"broken " + id, "stable " + id, "broken " + id}));
}

TEST_F(DownloadThreadFixture, LinkTestUsesItsOwnConnectionAndSetsTheFlag) {
  auto t = makeThread();
  factory_.linkWorks = false;
  EXPECT_FALSE(t->checkConnection());
  EXPECT_TRUE(t->isConnectionBroken());
  EXPECT_EQ(factory_.lastLinkTimeout.load(), DownloadThread::kCheckConnectTimeoutSeconds);
  factory_.linkWorks = true;
  EXPECT_TRUE(t->checkConnection());
  EXPECT_FALSE(t->isConnectionBroken());
  EXPECT_EQ(client_->checkCount(), 0);  // the transfer client was left alone
  auto sfp = makeThread(DownloadThread::Kind::Sfp);
  // An SFP thread answers false even though linkWorks is still true here.
  EXPECT_FALSE(sfp->checkConnection());
}

}  // namespace
}  // namespace DownloadThreadTest

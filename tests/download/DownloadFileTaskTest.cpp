/*
 * Checks how DownloadFileTask turns the outcomes of single transfer attempts into retries,
 * listener calls and one result code. A FakeClient plays back scripted outcomes and then a
 * fallback, a RecordingListener notes the calls it gets and can refuse or cancel, and a counting
 * clock stands in for the pauses. The parameter table holds the retry rules; the separate cases
 * cover pauses, the shared mutex, exceptions, sizes beyond 32 bits and several listeners. The last
 * group downloads to a local path and also looks at the folder, because a failed write must not
 * leave a partial file behind.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "PipelineFakes.h"
#include "download/DownloadFileTask.h"
#include "download/FileTransferConnectionStateListener.h"
#include "messages/core/MemoryCache.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace DownloadFileTaskTest {
namespace {

using pipelinefakes::FakeClient;
using pipelinefakes::Outcome;
using pipelinefakes::PauseCountingClock;

// Records every call as a short word; answers as told.
class RecordingListener : public FileTransferConnectionStateListener {
 public:
  // The return value is the listener's vote: false asks the task to give up instead of waiting for
  // the link to come back.
  bool onFileTransferConnectionBroken(const std::string& address) override {
    events.push_back("broken " + address);
    return keepRetrying;
  }
  void onFileTransferConnectionStable(const std::string& address) override { events.push_back("stable " + address); }
  // The counter goes up before it is compared: with cancelAfter 0 the first question is already
  // answered yes, with 50 the 51st. The longest row of the table asks 15 times, so the default
  // does not interfere there.
  bool isDownloadCancelled() override {
    events.push_back("cancelled?");
    // By default a safety net only: a task that never gives up is stopped here, and its result
    // shows it.
    return ++cancelQuestions > cancelAfter;
  }

  // One list for all three calls, so comparing it checks their order across methods and shows any
  // extra call.
  std::vector<std::string> events;
  bool keepRetrying = true;
  int cancelAfter = 50;  // questions answered "no" before the download counts as cancelled
  int cancelQuestions = 0;
};

constexpr char kAddr[] = "127.0.0.1:21";

// Filled by position: success, bytes delivered, error code, error text, two flags for thrown
// exceptions and, in failGot, the bytes received before the failure.
Outcome ok(uint64_t bytes) { return Outcome{true, bytes, 0, "", false, false}; }
Outcome fail(uint32_t code, std::string text = "") { return Outcome{false, 0, code, std::move(text), false, false}; }
// A failed attempt that received this much of the file, as the client says.
Outcome failGot(uint32_t code, uint64_t received) { return Outcome{false, 0, code, "", false, false, received}; }
// progressing(3) fails with 50, 100 and 150 bytes received. Each attempt beats the best before it,
// so none counts towards the limit; 15 of them reach 750, still short of the 1000 the table row
// expects.
std::vector<Outcome> progressing(int n) {
  std::vector<Outcome> out;
  for (int i = 1; i <= n; ++i) out.push_back(failGot(SFP_NO_DATA_RECEIVED, 50u * i));
  return out;
}

std::vector<std::string> repeat(const std::string& word, int n) { return std::vector<std::string>(n, word); }
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Repeats a whole group in order: two rounds of a, b give a, b, a, b.
std::vector<std::string> cycle(const std::vector<std::string>& words, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out = concat(out, words);
  return out;
}

class DownloadFileTaskFixture : public ::testing::Test {
 protected:
  // Declared before scoped_, which takes a reference to it. Members are destroyed in reverse
  // order, so the clock outlives its use.
  PauseCountingClock clock_;
  platform::ScopedClock scoped_{clock_};
  testsupport::LogCapture log_;
  LogInstance owner_{"logger7", "dl"};
};

// ---------------------------------------------------------------- the attempt table

struct RetryCase {
  const char* label;
  bool sfp;
  uint64_t expectedSize;
  // Used up first, one outcome for each attempt; after that each further attempt gets the
  // fallback.
  std::vector<Outcome> script;
  Outcome fallback;
  std::vector<bool> checks;  // answers of the connection test, then "works"
  bool keepRetrying;         // the listener's answer to a broken connection
  int result;
  size_t attempts;
  std::vector<std::string> events;
  int cancelAfter = 50;  // the listener's questions answered "not cancelled"
};

// gtest finds this by argument lookup and prints the label for a failed row. Without it the
// parameter would appear as a dump of bytes.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.label; }

class RetryRules : public DownloadFileTaskFixture, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryRules, EndAndListenerCallsAsTheAttemptsDecide) {
  const RetryCase& c = GetParam();
  FakeClient client(c.sfp);
  for (const Outcome& o : c.script) client.push(o);
  client.setFallback(c.fallback);
  client.pushChecks(c.checks);
  RecordingListener listener;
  listener.keepRetrying = c.keepRetrying;
  listener.cancelAfter = c.cancelAfter;

  DownloadFileTask task("/data/f.qdt", &client, pipelinefakes::block("f.qdt", c.expectedSize), &owner_);
  task.addListener(&listener);
  MemoryCache cache;
  EXPECT_EQ(task.downloadFile(cache), c.result);
  EXPECT_EQ(client.attempted().size(), c.attempts);
  // Equality of the whole list also proves that nothing was called after the final event.
  EXPECT_EQ(listener.events, c.events);
}

const std::string kStable = std::string("stable ") + kAddr;
const std::string kBroken = std::string("broken ") + kAddr;
const std::string kAsked = "cancelled?";  // asked before every further attempt

// Results follow from the counts. Eleven attempts without progress end in 10: the first and ten
// retries. In progress_then_stuck_is_given_up two attempts gain bytes and eleven more do not,
// hence 13 attempts and 12 questions. A short copy is fetched again three times and the fourth is
// accepted with 0. In failing_test_skips_attempt the first false explains the failure, the second
// skips a pass and the true lets the next run: three passes, two attempts. With cancelAfter 0 the
// first question ends the download with 53.
INSTANTIATE_TEST_SUITE_P(
    Cases, RetryRules,
    ::testing::Values(
        RetryCase{"size0_first_copy_accepted", false, 0, {ok(0)}, ok(0), {}, true, 0, 1, {kStable}},
        RetryCase{"longer_than_recorded_accepted", false, 100, {ok(150)}, ok(0), {}, true, 0, 1, {kStable}},
        RetryCase{"complete_after_two_short", false, 100, {ok(50), ok(99)}, ok(100), {}, true, 0, 3,
                  {kAsked, kAsked, kStable}},
        RetryCase{"fourth_short_copy_accepted", false, 100, {}, ok(50), {}, true, 0, 4,
                  concat(repeat(kAsked, 3), {kStable})},
        RetryCase{"missing_file_on_working_link", false, 100, {fail(FTP_REMOTE_PATH_NOT_FOUND)}, ok(100), {}, true, 9,
                  1, {kStable}},
        RetryCase{"read_errors_retried_ten_times", false, 100, {}, fail(FTP_READ_REMOTE_FILE_ERROR), {}, true, 10, 11,
                  concat(cycle({kStable, kAsked}, 10), {kStable})},
        RetryCase{"read_errors_then_missing_file", false, 100,
                  {fail(FTP_READ_REMOTE_FILE_ERROR), fail(FTP_REMOTE_PATH_NOT_FOUND)}, ok(100), {}, true, 9, 2,
                  {kStable, kAsked, kStable}},
        RetryCase{"client_thread_failure_ends_at_once", true, 100, {fail(22, "reader died")}, ok(100), {}, true, 101,
                  1, {}},
        // A logger that keeps refusing a file on a working link is given up after a bounded
        // number of attempts, not asked every half second until someone cancels.
        RetryCase{"persistent_sfp_refusal_bounded", true, 100, {}, fail(SFP_FILE_TRANSFER_NOT_ACKNOWLEDGED), {}, true,
                  10, 11, concat(repeat("cancelled?", 10), {kStable})},
        RetryCase{"persistent_no_data_bounded", true, 100, {}, fail(SFP_NO_DATA_RECEIVED), {}, true, 10, 11,
                  concat(repeat("cancelled?", 10), {kStable})},
        RetryCase{"persistent_local_error_bounded", true, 100, {}, fail(SFP_LOCAL_ERROR), {}, true, 10, 11,
                  concat(repeat("cancelled?", 10), {kStable})},
        // Only attempts that bring no more of the file than any before count towards the limit.
        RetryCase{"retries_that_progress_go_on", true, 1000, progressing(15), ok(1000), {}, true, 0, 16,
                  concat(repeat("cancelled?", 15), {kStable})},
        RetryCase{"progress_then_stuck_is_given_up", true, 1000,
                  {failGot(SFP_NO_DATA_RECEIVED, 100), failGot(SFP_NO_DATA_RECEIVED, 200)},
                  failGot(SFP_NO_DATA_RECEIVED, 200), {}, true, 10, 13, concat(repeat("cancelled?", 12), {kStable})},
        RetryCase{"broken_link_listener_gives_up", false, 100, {}, fail(FTP_NOT_CONNECTED), {false}, false, 6, 1,
                  {kBroken, kAsked}},
        // A listener that refuses to wait because the download was cancelled: cancelled.
        RetryCase{"broken_link_refused_by_a_cancelled_download", false, 100, {}, fail(FTP_NOT_CONNECTED), {false},
                  false, 53, 1, {kBroken, kAsked}, 0},
        RetryCase{"broken_link_comes_back", false, 100, {fail(FTP_NOT_CONNECTED)}, ok(100), {false, true}, true, 0, 2,
                  {kBroken, kAsked, kStable}},
        // From the second pass on, a failing connection test skips the attempt.
        RetryCase{"failing_test_skips_attempt", false, 100, {fail(FTP_NOT_CONNECTED)}, ok(100), {false, false, true},
                  true, 0, 2, {kBroken, kAsked, kBroken, kAsked, kStable}},
        // A cancelled download tries no more, whatever the last attempt left to try again.
        RetryCase{"read_error_not_retried_once_cancelled", false, 100, {fail(FTP_READ_REMOTE_FILE_ERROR)}, ok(100), {},
                  true, 53, 1, {kStable, kAsked}, 0},
        RetryCase{"short_copy_not_fetched_again_once_cancelled", false, 100, {ok(50)}, ok(100), {}, true, 53, 1,
                  {kAsked}, 0},
        RetryCase{"broken_link_not_waited_for_once_cancelled", false, 100, {fail(FTP_NOT_CONNECTED)}, ok(100), {false},
                  true, 53, 1, {kBroken, kAsked}, 0},
        // A transfer its owner ended (a cancelled download thread) ends the download at once:
        // neither a connection test nor another attempt follows.
        RetryCase{"ended_transfer_ends_the_download", false, 100, {fail(FTP_TRANSFER_USER_CANCELED)}, ok(100), {},
                  true, 53, 1, {}},
        RetryCase{"ended_sfp_transfer_ends_the_download", true, 100, {fail(FTP_TRANSFER_USER_CANCELED)}, ok(100), {},
                  true, 53, 1, {}}));

TEST_F(DownloadFileTaskFixture, FirstAttemptRunsWithoutConnectionTestAndAttemptsArePausedApart) {
  FakeClient client(false);
  // Ten of 100 bytes count as a short copy, which forces exactly one further pass.
  client.push(ok(10));
  client.push(ok(100));
  DownloadFileTask task("/data/f.qdt", &client, pipelinefakes::block("f.qdt", 100), &owner_);
  MemoryCache cache;
  ASSERT_EQ(task.downloadFile(cache), 0);
  EXPECT_EQ(client.checkCount(), 1);  // before the second pass only
  EXPECT_EQ(clock_.sleeps.load(), 1);
  // One sleep of exactly the retry pause, measured on the counting clock, so the test itself does
  // not wait.
  EXPECT_EQ(clock_.slept, DownloadFileTask::kRetryPause);
  // The cache holds the accepted copy only, byte for byte.
  const std::vector<uint8_t> got = pipelinefakes::bytesOf(cache);
  // If the short copy had stayed in the cache, there would be 110 bytes. The pattern depends on
  // path and position, so shifted data would show as well.
  ASSERT_EQ(got.size(), 100u);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], pipelinefakes::patternByte("/data/f.qdt", i)) << i;
}

TEST_F(DownloadFileTaskFixture, ClientThreadFailureKeepsTheClientsText) {
  FakeClient client(true);
  // The same kind of failure as in the table row client_thread_failure_ends_at_once, which checks
  // the result code; here the client's own words have to reach getErrorText.
  client.push(fail(22, "socket reader ended"));
  DownloadFileTask task("17", &client, pipelinefakes::block("f.qdt", 100, true), &owner_);
  MemoryCache cache;
  EXPECT_EQ(task.downloadFile(cache), DownloadFileTask::kResultClientThreadFailed);
  EXPECT_EQ(task.getErrorText(), "socket reader ended");
  EXPECT_TRUE(log_.contains("Download LSS file, ID=17, FN=f.qdt"));
}

// The SFP client sizes the file from a 32-bit hint and cuts it to that size: a block of 4 GiB
// or more would arrive cut, so it is refused before any request. FTP takes any size.
TEST_F(DownloadFileTaskFixture, BlockBeyond32BitsIsRefusedOverSfpOnly) {
  // The shift is done in 64 bits, as 1 << 32 does not fit an int. The sum is 4294967306, which cut
  // to 32 bits leaves 10. The fallback below delivers just 10 bytes, so a task that cut the size
  // would take them for a complete copy and return 0.
  const uint64_t huge = (uint64_t{1} << 32) + 10;
  FakeClient sfp(true);
  sfp.setFallback(ok(10));
  DownloadFileTask overSfp("17", &sfp, pipelinefakes::block("big.qdt", huge, true), &owner_);
  MemoryCache cache;
  // Shares its code with reads that were given up, so only the log line tells the refusal apart.
  EXPECT_EQ(overSfp.downloadFile(cache), DownloadFileTask::kResultReadFailed);
  EXPECT_TRUE(sfp.attempted().empty());
  EXPECT_TRUE(log_.contains("File too large for SFP: 17"));

  FakeClient ftp(false);
  // A missing path is enough to show that the request went out over FTP, without having to deliver
  // 4 GiB.
  ftp.push(fail(FTP_REMOTE_PATH_NOT_FOUND));
  DownloadFileTask overFtp("/data/big.qdt", &ftp, pipelinefakes::block("big.qdt", huge), &owner_);
  EXPECT_EQ(overFtp.downloadFile(cache), DownloadFileTask::kResultRemoteMissing);
  EXPECT_EQ(ftp.attempted().size(), 1u);
}

TEST_F(DownloadFileTaskFixture, EveryListenerIsAskedAndEachRefusalLogged) {
  FakeClient client(false);
  client.setFallback(fail(FTP_NOT_CONNECTED));
  // Makes the connection tests fail without a script, so the link counts as broken after the first
  // attempt.
  client.defaultCheck = false;
  RecordingListener refuses1, allows, refuses2;
  refuses1.keepRetrying = false;
  refuses2.keepRetrying = false;
  DownloadFileTask task("/data/f.qdt", &client, pipelinefakes::block("f.qdt", 100), &owner_);
  task.addListener(&refuses1);
  task.addListener(&allows);
  task.addListener(&refuses2);
  // A null listener has to be harmless: the download below must run as if it had not been added.
  task.addListener(nullptr);
  MemoryCache cache;
  // One refusal is enough to end the download, although another listener would go on. The events
  // below show that the refusal does not keep the later listeners from being told.
  EXPECT_EQ(task.downloadFile(cache), DownloadFileTask::kResultNoMoreRetries);
  // Each told of the broken link, then asked whether the download was cancelled.
  const std::vector<std::string> told = {kBroken, kAsked};
  EXPECT_EQ(refuses1.events, told);
  EXPECT_EQ(allows.events, told);
  EXPECT_EQ(refuses2.events, told);
  // One line for each of the two listeners that refused.
  EXPECT_EQ(log_.count("Failed to download  - no more retries: /data/f.qdt"), 2u);
}

TEST_F(DownloadFileTaskFixture, RemovedListenerIsNoLongerAsked) {
  FakeClient client(false);
  client.push(fail(FTP_NOT_CONNECTED));
  client.pushChecks({false});
  RecordingListener refuses;
  refuses.keepRetrying = false;
  DownloadFileTask task("/data/f.qdt", &client, pipelinefakes::block("f.qdt", 5), &owner_);
  task.addListener(&refuses);
  // Added twice and removed once, yet it must not be called at all: no second registration may
  // remain.
  task.addListener(&refuses);
  task.removeListener(&refuses);
  client.push(ok(5));
  MemoryCache cache;
  // Had the listener still been asked, its refusal would have ended the download before the second
  // outcome was used.
  EXPECT_EQ(task.downloadFile(cache), 0);
  EXPECT_TRUE(refuses.events.empty());
}

TEST_F(DownloadFileTaskFixture, SfpAttemptsRunUnderTheSharedMutexFtpAttemptsNever) {
  for (const bool sfp : {true, false}) {
    std::mutex shared;
    FakeClient client(sfp);
    // The client looks at this mutex during each attempt and counts those that find it held.
    client.watched = &shared;
    // One byte of ten is a short copy, so two attempts run and the lock has to be taken anew for
    // the second. The mutex is passed for FTP too, where it must stay untouched.
    client.push(ok(1));
    client.push(ok(10));
    DownloadFileTask task("/data/f.qdt", &client, pipelinefakes::block("f.qdt", 10), &owner_);
    MemoryCache cache;
    ASSERT_EQ(task.downloadFile(cache, &shared), 0);
    EXPECT_EQ(client.attemptsUnderWatched(), sfp ? 2 : 0) << (sfp ? "SFP" : "FTP");
    // Released after the attempt: the pause and the connection test run without it.
    EXPECT_TRUE(shared.try_lock());
    // The successful try_lock now owns the mutex, and destroying a locked mutex is undefined
    // behaviour.
    shared.unlock();
  }
}

TEST_F(DownloadFileTaskFixture, ExceptionsEndWithOutOfMemoryOrReadFailure) {
  struct Case {
    const char* label;
    Outcome outcome;
    int result;
    const char* line;
  };
  Outcome badAlloc = ok(0);
  badAlloc.throwBadAlloc = true;
  Outcome runtime = ok(0);
  runtime.throwRuntime = true;
  // bad_alloc is itself a std::exception, so the two rows show that it is told apart: 89 for lack
  // of memory, 10 for anything else.
  for (const Case& c : {Case{"bad_alloc", badAlloc, 89, "Bad alloc exception in DownloadTask "},
                        Case{"other", runtime, 10, "Exception: scripted failure"}}) {
    FakeClient client(false);
    client.push(c.outcome);
    DownloadFileTask task("/data/f.qdt", &client, pipelinefakes::block("f.qdt", 10), &owner_);
    MemoryCache cache;
    // Drops the lines of the row before, so that the search below sees only what this download
    // logged.
    log_.take();
    EXPECT_EQ(task.downloadFile(cache), c.result) << c.label;
    const std::vector<std::string> lines = log_.take();
    auto has = [&](const std::string& t) {
      for (const auto& l : lines)
        if (l.find(t) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(has(c.line)) << c.label;
    EXPECT_TRUE(has("Available RAM: ")) << c.label;
  }
}

// Plays a machine without memory: whatever size is asked for, the reservation throws.
void refuseEveryReservation(uint64_t) { throw std::bad_alloc(); }

TEST_F(DownloadFileTaskFixture, CacheThatCannotGrowEndsWithOutOfMemory) {
  FakeClient client(false);
  client.push(ok(10));
  MemoryCache cache;
  DownloadFileTask task("/data/f.qdt", &client, pipelinefakes::block("f.qdt", 10), &owner_);
  // The hook is static and would hit each later cache in the process, so it is taken out right
  // after the call and before any check.
  MemoryCache::setReserveHook(&refuseEveryReservation);
  const int result = task.downloadFile(cache);
  MemoryCache::setReserveHook(nullptr);
  EXPECT_EQ(result, DownloadFileTask::kResultOutOfMemory);
  EXPECT_TRUE(log_.contains("QdSimpleException in DownloadTask"));
  // The cache reserves its space before the first request, so a lack of memory shows without any
  // transfer.
  EXPECT_TRUE(client.attempted().empty());
}

// ---------------------------------------------------------------- into a local file

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts direct entries only, folders included. A folder that does not exist makes the iterator
// throw.
size_t entriesIn(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    ++n;
  }
  return n;
}

TEST_F(DownloadFileTaskFixture, LocalFileIsWrittenBelowNewFoldersAndReplacesAnOldOne) {
  testsupport::TempDir dir;
  const std::string target = dir.str() + "/a/b/f.qdt";
  std::filesystem::create_directories(dir.str() + "/a/b");
  // Longer than the 40 new bytes on purpose: writing over it without cutting it would leave a
  // tail, and the size check would fail.
  testsupport::writeFile(target, "old content that is longer than the new one .......................");
  FakeClient client(false);
  client.push(ok(40));
  DownloadFileTask task("/data/f.qdt", &client, pipelinefakes::block("f.qdt", 40), &owner_);
  ASSERT_EQ(task.downloadFile(target), 0);
  const std::string got = readAll(target);
  ASSERT_EQ(got.size(), 40u);
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(static_cast<uint8_t>(got[i]), pipelinefakes::patternByte("/data/f.qdt", i));
  EXPECT_EQ(entriesIn(dir.str() + "/a/b"), 1u);  // no temporary file left

  FakeClient second(false);
  second.push(ok(3));
  DownloadFileTask fresh("/x/g", &second, pipelinefakes::block("g", 3), &owner_);
  // Neither new nor deeper exists yet, so the task has to create both levels.
  EXPECT_EQ(fresh.downloadFile(dir.str() + "/new/deeper/g"), 0);
  EXPECT_EQ(readAll(dir.str() + "/new/deeper/g").size(), 3u);
}

TEST_F(DownloadFileTaskFixture, UnwritableTargetGives23AndLeavesNothingUnderTheName) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.str() + "/plain", "a file, not a folder");
  std::filesystem::create_directories(dir.str() + "/taken/f.qdt");  // a folder holds the name
  // Two ways to fail: below a plain file no folder can be created, and a name held by a folder
  // cannot be replaced by a file.
  for (const std::string& target : {dir.str() + "/plain/f.qdt", dir.str() + "/taken/f.qdt"}) {
    FakeClient client(false);
    client.push(ok(40));
    DownloadFileTask task("/data/f.qdt", &client, pipelinefakes::block("f.qdt", 40), &owner_);
    EXPECT_EQ(task.downloadFile(target), DownloadFileTask::kResultLocalWriteFailed) << target;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.str() + "/taken/f.qdt"));
  // Just the folder that was there before; a forgotten temporary file would be a second entry.
  EXPECT_EQ(entriesIn(dir.str() + "/taken"), 1u);
}

// A disk that fills up during the write: the size limit of the process stands in for it
// (writes past it fail with EFBIG instead of ENOSPC, through the same path).
TEST_F(DownloadFileTaskFixture, FullDiskGives23AndLeavesNoPartialFile) {
  testsupport::TempDir dir;
  FakeClient client(false);
  client.push(ok(200000));
  DownloadFileTask task("/data/f.qdt", &client, pipelinefakes::block("f.qdt", 200000), &owner_);

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit goes down, since an ordinary process may not raise its hard limit again.
  // 65536 is below the 200000 bytes to write, so writing starts and breaks off on the way.
  small.rlim_cur = 65536;
  // By default SIGXFSZ ends the process. Ignored, it lets the write return an error instead, so
  // this must come before the limit is lowered.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = task.downloadFile(dir.str() + "/f.qdt");
  // The limit holds for each file the process writes, logs and test reports included, so it is
  // lifted before anything is checked.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(result, DownloadFileTask::kResultLocalWriteFailed);
  EXPECT_FALSE(std::filesystem::exists(dir.str() + "/f.qdt"));
  // The folder must be empty, which also covers a temporary file under another name.
  EXPECT_EQ(entriesIn(dir.str()), 0u);
}

TEST_F(DownloadFileTaskFixture, FailedDownloadWritesNoFile) {
  testsupport::TempDir dir;
  FakeClient client(false);
  client.push(fail(FTP_REMOTE_PATH_NOT_FOUND));
  DownloadFileTask task("/data/f.qdt", &client, pipelinefakes::block("f.qdt", 40), &owner_);
  // The remote error passes through unchanged: the local target is not touched unless the download
  // itself succeeded.
  EXPECT_EQ(task.downloadFile(dir.str() + "/out/f.qdt"), DownloadFileTask::kResultRemoteMissing);
  EXPECT_FALSE(std::filesystem::exists(dir.str() + "/out/f.qdt"));
}

}  // namespace
}  // namespace DownloadFileTaskTest

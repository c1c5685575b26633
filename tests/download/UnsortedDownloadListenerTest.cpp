/*
 * Checks how the listener sums downloaded bytes, cuts and caps the percentage, passes progress to
 * a sink, and turns a refusal or a lack of disk space into a lasting abort. RecordingSink stands
 * in for the client: it stores the calls, gives scripted answers and can run a hook in the middle
 * of a progress call. The blocks come from kept(), because the listener is handed a pointer. The
 * last test uses the hook to show that the sink is called without the listener's lock held.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "download/UnsortedDownloadListener.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "rdb/RdbTraceBlock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace UnsortedDownloadListenerTest {
namespace {

struct Progress {
  int percentage;
  uint64_t downloaded;
  uint64_t total;
};

class RecordingSink : public UnsortedDownloadProgressSink {
 public:
  int onDownloadProgress(int percentage, uint64_t downloaded, uint64_t total) override {
    progress.push_back({percentage, downloaded, total});
    // Runs after the values are stored but before an answer is given, so the listener is still
    // inside its forwarding call.
    if (during) during();
    if (answers.empty()) return 1;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  bool isDownloadStopRequested() override { return stopRequested; }
  void onDownloadError(const std::string& text) override { errors.push_back(text); }
  bool areFileTransferConnectionsStable() override { return stable; }
  void reportDownloadProgress(int percentage) override { texts.push_back(percentage); }

  std::vector<Progress> progress;
  std::vector<int> answers;  // next answers of onDownloadProgress; 1 when none left
  std::function<void()> during;
  std::vector<std::string> errors;
  std::vector<int> texts;
  bool stopRequested = false;
  bool stable = true;
};

RdbTraceBlock block(uint64_t fileSize) {
  RdbTraceBlock b;
  b.DataFileSize = fileSize;
  // With kept(250), a sum taken from this field would show 2500 instead of 250.
  b.DataSize = fileSize * 10;  // must not be the one counted
  return b;
}

// A block that outlives the call it is handed to.
const RdbTraceBlock* kept(uint64_t fileSize) {
  // A deque leaves existing elements in place on push_back, where a vector could move them and
  // break pointers given out earlier. Being static, the blocks last beyond the test.
  static std::deque<RdbTraceBlock> blocks;
  blocks.push_back(block(fileSize));
  return &blocks.back();
}

// A zero total gives 0 instead of a division by zero. 199 of 200 is 99.5 and is cut to 99, while
// 200 and 300 of 200 are capped there. The UINT64_MAX rows would overflow if the count were simply
// multiplied by 100 in 64 bits. The last row's exact quotient lies a hair below 25, yet 25 is
// expected.
TEST(UnsortedDownloadListener, PercentageIsCutAndNeverReaches100) {
  const struct {
    uint64_t downloaded, total;
    int percentage;
  } cases[] = {
      {0, 0, 0}, {5, 0, 0}, {50, 200, 25}, {1, 3, 33}, {199, 200, 99}, {200, 200, 99}, {300, 200, 99},
      {UINT64_MAX, UINT64_MAX, 99}, {UINT64_MAX / 4, UINT64_MAX, 25},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UnsortedDownloadListener::calcCappedPercentage(c.downloaded, c.total), c.percentage)
        << c.downloaded << "/" << c.total;
}

TEST(UnsortedDownloadListener, FinishedBlocksCountTheirRecordedSize) {
  RecordingSink sink;
  UnsortedDownloadListener listener(&sink, nullptr, 1000);
  EXPECT_TRUE(listener.onTraceBlockDownloaded(kept(250)));
  EXPECT_TRUE(listener.onTraceBlockDownloaded(nullptr));  // only forwards
  listener.addDownloadedBytes(100);                        // a block already in the target
  // addToTotalSize returns the new total, so adding 0 just reads it.
  EXPECT_EQ(listener.addToTotalSize(0), 1000u);
  EXPECT_EQ(listener.addToTotalSize(1000), 2000u);
  EXPECT_TRUE(listener.forwardDownloadProgress());
  ASSERT_EQ(sink.progress.size(), 3u);
  EXPECT_EQ(sink.progress[0].percentage, 25);
  EXPECT_EQ(sink.progress[0].downloaded, 250u);
  EXPECT_EQ(sink.progress[1].downloaded, 250u);
  // 250 from the block plus 100 added directly is 350; of 2000 that is 17.5, cut to 17.
  EXPECT_EQ(sink.progress[2].percentage, 17);
  EXPECT_EQ(sink.progress[2].downloaded, 350u);
  EXPECT_EQ(sink.progress[2].total, 2000u);
  EXPECT_EQ(sink.texts, (std::vector<int>{25, 25}));  // the progress text only for finished blocks
}

TEST(UnsortedDownloadListener, NoProgressTextWhileAConnectionIsUnstable) {
  RecordingSink sink;
  sink.stable = false;
  UnsortedDownloadListener listener(&sink, nullptr, 100);
  EXPECT_TRUE(listener.onTraceBlockDownloaded(kept(10)));
  // The sink still gets the numbers; only the text is held back.
  EXPECT_EQ(sink.progress.size(), 1u);
  EXPECT_TRUE(sink.texts.empty());
}

TEST(UnsortedDownloadListener, ARefusalAbortsForGood) {
  testsupport::LogCapture log;
  RecordingSink sink;
  // One answer is used per call below, the last by the finished block. The third call gets a 1 and
  // still returns false, because the second has already set the abort. Hence three false results
  // but only two log entries, one for each 0.
  sink.answers = {1, 0, 1, 0};
  UnsortedDownloadListener listener(&sink, nullptr, 100);
  EXPECT_TRUE(listener.forwardDownloadProgress());
  EXPECT_FALSE(listener.forwardDownloadProgress());
  EXPECT_TRUE(listener.isAborted());
  EXPECT_FALSE(listener.forwardDownloadProgress());  // the sink goes on now, the download does not
  EXPECT_FALSE(listener.onTraceBlockDownloaded(kept(1)));
  EXPECT_EQ(log.count("Download aborted"), 2u);  // each refusal logs
  EXPECT_TRUE(sink.texts.empty());
}

TEST(UnsortedDownloadListener, DiskSpaceShortageAborts) {
  testsupport::LogCapture log;
  testsupport::TempDir dir;
  RecordingSink sink;
  UnsortedDownloadListener listener(&sink, nullptr, 100);
  bool enough = false;
  EXPECT_TRUE(listener.checkAvailableDiskSpace(dir.str(), 0, enough));
  EXPECT_TRUE(enough);
  EXPECT_FALSE(listener.isAborted());

  // No disk has this much free, and 0 bytes fit on any, so both outcomes come about whatever
  // machine runs the test. `enough` holds the opposite value before each call, which proves that
  // the call writes it.
  EXPECT_FALSE(listener.checkAvailableDiskSpace(dir.str(), std::numeric_limits<uint64_t>::max(), enough));
  EXPECT_FALSE(enough);
  EXPECT_TRUE(listener.isAborted());
  EXPECT_TRUE(log.contains("[ERROR]") && log.contains("Download aborted on critical disc space"));
  EXPECT_TRUE(sink.progress.empty());  // the percentage is not forwarded by the check
  EXPECT_FALSE(listener.forwardDownloadProgress());
}

TEST(UnsortedDownloadListener, StopQueriesAndErrorTextsGoToTheSink) {
  RecordingSink sink;
  UnsortedDownloadListener listener(&sink, nullptr, 0);
  EXPECT_FALSE(listener.isStopRequested());
  sink.stopRequested = true;
  EXPECT_TRUE(listener.isStopRequested());
  listener.reportDownloadError("file x failed");
  EXPECT_EQ(sink.errors, (std::vector<std::string>{"file x failed"}));

  UnsortedDownloadListener alone(nullptr, nullptr, 10);  // without a client nothing is refused
  EXPECT_TRUE(alone.onTraceBlockDownloaded(kept(5)));
  EXPECT_FALSE(alone.isStopRequested());
  alone.reportDownloadError("nobody hears this");
  EXPECT_EQ(alone.getDownloadedBytes(), 5u);
}

TEST(UnsortedDownloadListener, SinkRunsOutsideTheListenersLock) {
  // While the client's listener is being told the progress, the other download threads keep
  // using the listener (here: one that counts a block and asks for the abort state).
  RecordingSink sink;
  UnsortedDownloadListener listener(&sink, nullptr, 100);
  bool otherThreadDone = false;
  sink.during = [&] {
    // The launch policy forces a real second thread. On the same thread, a recursive lock would
    // let the calls through and prove nothing.
    auto other = std::async(std::launch::async, [&] {
      listener.addDownloadedBytes(10);
      return listener.isAborted();
    });
    // Were the lock held during the sink call, the other thread would block and this would turn
    // false after ten seconds.
    otherThreadDone = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    other.wait();
  };
  EXPECT_TRUE(listener.forwardDownloadProgress());
  EXPECT_TRUE(otherThreadDone);
  EXPECT_EQ(listener.getDownloadedBytes(), 10u);

  // A sink may also call back on its own thread.
  sink.during = [&] { listener.addToTotalSize(0); };
  // Runs the new hook, which re-enters the listener from inside its own progress call.
  EXPECT_TRUE(listener.onTraceBlockDownloaded(kept(1)));
}

}  // namespace
}  // namespace UnsortedDownloadListenerTest

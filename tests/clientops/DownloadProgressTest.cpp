// The one progress sequence a download's host hears, whoever reports: monotonic, never more
// bytes than the total, at most and at least one report every 250 ms (a clock the test moves),
// percent -1 with the bytes so far while waiting, a cancel that holds, and 100 % once, last.
#include "clientops/DownloadProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace DownloadProgressTest {
namespace {

using namespace std::chrono_literals;

// Time the test moves by hand; blocking waits take a millisecond of real time, so that the
// progress's ticker looks at the time often.
class HandClock final : public platform::Clock {
 public:
  TimePoint now() const override { return TimePoint(Duration(ticks_.load())); }
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  void sleepFor(Duration) override {}
  Duration toRealDuration(Duration) const override { return 1ms; }
  void advance(Duration d) { ticks_ += d.count(); }

 private:
  std::atomic<Duration::rep> ticks_{std::chrono::duration_cast<Duration>(1h).count()};
};

struct Report {
  int percent;
  uint64_t done, total;
  bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* os) { *os << r.percent << "% " << r.done << "/" << r.total; }

class Heard {
 public:
  int operator()(int percent, uint64_t done, uint64_t total) {
    const std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back({percent, done, total});
    return answer_;
  }
  std::vector<Report> take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(reports_, {});
  }
  // Waits (real time) until a report came; false after a second.
  bool waitForOne() {
    for (int i = 0; i < 1000; ++i) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!reports_.empty()) return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  void answer(int value) {
    const std::lock_guard<std::mutex> lock(mutex_);
    answer_ = value;
  }

 private:
  std::mutex mutex_;
  std::vector<Report> reports_;
  int answer_ = 1;
};

class DownloadProgressTest : public ::testing::Test {
 protected:
  DownloadProgress::Report report() {
    return [this](int p, uint64_t d, uint64_t t) { return heard_(p, d, t); };
  }
  HandClock clock_;
  platform::ScopedClock scoped_{clock_};
  Heard heard_;
};

TEST_F(DownloadProgressTest, ReportsComeEveryPeriodMonotonicBelowTheTotalAndEndAtExactlyAHundred) {
  DownloadProgress progress(report(), 1000);
  EXPECT_EQ(progress.start(), 1);
  EXPECT_EQ(heard_.take(), (std::vector<Report>{{0, 0, 1000}}));
  // Within the period nothing is reported; the bytes are kept, and less than before is no news.
  EXPECT_EQ(progress.update(300), 1);
  EXPECT_EQ(progress.update(200), 1);
  EXPECT_TRUE(heard_.take().empty());
  // Once the period has passed one report comes (the update's or the ticker's, not both).
  clock_.advance(DownloadProgress::kPeriod);
  EXPECT_EQ(progress.update(300), 1);
  ASSERT_TRUE(heard_.waitForOne());
  EXPECT_EQ(heard_.take(), (std::vector<Report>{{30, 300, 1000}}));
  // More than the total is the total, shown below 100 % until the end.
  EXPECT_EQ(progress.update(5000), 1);
  clock_.advance(DownloadProgress::kPeriod);
  EXPECT_EQ(progress.update(5000), 1);
  ASSERT_TRUE(heard_.waitForOne());
  EXPECT_EQ(heard_.take(), (std::vector<Report>{{99, 1000, 1000}}));
  EXPECT_EQ(progress.finish(), 1);
  EXPECT_EQ(heard_.take(), (std::vector<Report>{{100, 1000, 1000}}));
  clock_.advance(DownloadProgress::kPeriod);
  EXPECT_EQ(progress.update(1000), 1);
  EXPECT_EQ(progress.finish(), 1);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(heard_.take().empty()) << "nothing after the last report";
}

// While nothing new comes the last report is repeated every period: a host can always cancel.
// The question during a wait carries the bytes so far, and is repeated as such.
TEST_F(DownloadProgressTest, SilenceIsFilledByRepeatsAndAWaitShowsItsBytes) {
  DownloadProgress progress(report(), 400);
  progress.start();
  progress.update(100);
  heard_.take();
  clock_.advance(DownloadProgress::kPeriod);
  ASSERT_TRUE(heard_.waitForOne());
  EXPECT_EQ(heard_.take().front(), (Report{25, 100, 400}));
  EXPECT_EQ(progress.waiting(), 1);
  EXPECT_EQ(heard_.take(), (std::vector<Report>{{-1, 100, 400}}));
  clock_.advance(DownloadProgress::kPeriod);
  ASSERT_TRUE(heard_.waitForOne());
  EXPECT_EQ(heard_.take().front(), (Report{-1, 100, 400}));
  // New bytes end the wait at once.
  EXPECT_EQ(progress.update(200), 1);
  EXPECT_EQ(heard_.take(), (std::vector<Report>{{50, 200, 400}}));
  progress.stop();
  clock_.advance(DownloadProgress::kPeriod * 4);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(heard_.take().empty()) << "a stopped progress repeats nothing";
}

// A host's 0 cancels for good: every later question answers 0 without asking, and there is no
// last report.
TEST_F(DownloadProgressTest, ACancelHoldsAndEndsTheReports) {
  DownloadProgress progress(report(), 100);
  progress.start();
  heard_.take();
  EXPECT_FALSE(progress.cancelRequested()) << "within the period nothing is asked";
  EXPECT_TRUE(heard_.take().empty());
  // After a period without a report the host is asked (by the question or the ticker's repeat).
  heard_.answer(0);
  clock_.advance(DownloadProgress::kPeriod);
  bool cancelled = progress.cancelRequested();
  for (int i = 0; i < 1000 && !cancelled; ++i) {
    std::this_thread::sleep_for(1ms);
    cancelled = progress.cancelRequested();
  }
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(heard_.take().size(), 1u);
  heard_.answer(1);
  clock_.advance(DownloadProgress::kPeriod);
  EXPECT_EQ(progress.update(50), 0);
  EXPECT_EQ(progress.waiting(), 0);
  EXPECT_TRUE(progress.cancelRequested());
  EXPECT_EQ(progress.finish(), 1);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(heard_.take().empty());
}

}  // namespace
}  // namespace DownloadProgressTest

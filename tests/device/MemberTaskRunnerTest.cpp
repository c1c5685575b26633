// Member work side by side: every task runs, a throwing one is reported in its own place, and
// nothing is still running when the runner returns.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "device/MemberTaskRunner.h"

namespace MemberTaskRunnerTest {
namespace {

// Stands for three members; the runner only hands the pointers back.
std::vector<QLXMember*> threeMembers() {
  static int tags[3];
  return {reinterpret_cast<QLXMember*>(&tags[0]), reinterpret_cast<QLXMember*>(&tags[1]),
          reinterpret_cast<QLXMember*>(&tags[2])};
}

TEST(MemberTaskRunner, AThrowingTaskIsReportedAndTheOthersRunToTheirEnd) {
  const std::vector<QLXMember*> members = threeMembers();
  // Every task waits until all three have started: a runner that took a result before
  // starting the next task would never get past the first.
  std::mutex mutex;
  std::condition_variable allStarted;
  int started = 0;
  std::atomic<int> ended{0};
  const auto outcomes = MemberTaskRunner::run(members, [&](size_t i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      ++started;
      allStarted.notify_all();
      allStarted.wait(lock, [&] { return started == 3; });
    }
    ++ended;
    if (i == 1) throw std::runtime_error("link lost");
    return i == 0;
  });
  EXPECT_EQ(ended.load(), 3);
  ASSERT_EQ(outcomes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(outcomes[i].member, members[i]) << i;
  EXPECT_TRUE(outcomes[0].ok);
  EXPECT_FALSE(outcomes[0].threw);
  EXPECT_FALSE(outcomes[1].ok);
  EXPECT_TRUE(outcomes[1].threw);
  EXPECT_EQ(MemberTaskRunner::exceptionText(outcomes[1].exceptionText), "exception occurred! - link lost");
  EXPECT_FALSE(outcomes[2].ok);
  EXPECT_FALSE(outcomes[2].threw);
}

TEST(MemberTaskRunner, NoMembersNoWork) {
  bool asked = false;
  EXPECT_TRUE(MemberTaskRunner::run({}, [&](size_t) { return asked = true; }).empty());
  EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace MemberTaskRunnerTest

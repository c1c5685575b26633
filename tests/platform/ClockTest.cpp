/*
 * Checks that waits follow the clock a ScopedClock has put in place, that the former clock is back
 * when the scope ends, and that a condition coming true ends a wait early.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(Clock, FastClockRunsLongWaitsQuickly) {
  platform::FastClock fast(10000.0);
  platform::ScopedClock scoped(fast);
  auto realStart = std::chrono::steady_clock::now();
  auto start = platform::clock().now();
  platform::sleepFor(30s);
  EXPECT_GE(platform::clock().now() - start, 30s);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, 10s);  // 3 ms at this pace
}

TEST(Clock, ScopedClockRestoresThePreviousClock) {
  platform::Clock* before = &platform::clock();
  {
    platform::FastClock fast(2.0);
    platform::ScopedClock scoped(fast);
    EXPECT_EQ(&platform::clock(), &fast);
  }
  EXPECT_EQ(&platform::clock(), before);
}

TEST(Clock, WaitForWakesOnPredicateBeforeTimeout) {
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  std::thread t([&] {
    std::lock_guard<std::mutex> lk(m);
    ready = true;
    cv.notify_all();
  });
  // The thread may set ready before this lock is taken; its notification is then already past, and
  // only the predicate ends the wait.
  std::unique_lock<std::mutex> lk(m);
  EXPECT_TRUE(platform::waitFor(cv, lk, 900s, [&] { return ready; }));
  lk.unlock();
  t.join();
}

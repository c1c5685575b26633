#include "common/Mutex.h"
#include "common/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class FlagThread : public Thread {
 public:
  ~FlagThread() override {
    running = false;
    join();
  }
  std::atomic<bool> running{true};
  std::atomic<int> rounds{0};

 protected:
  void threadCode() override {
    while (running) {
      ++rounds;
      sleepMs(1);
    }
  }
};

class OneShot : public Thread {
 public:
  ~OneShot() override { join(); }
  std::atomic<bool> ran{false};

 protected:
  void threadCode() override { ran = true; }
};

}  // namespace

TEST(Thread, JoinWithoutStartIsANoOp) {
  OneShot t;
  EXPECT_FALSE(t.isStarted());
  EXPECT_EQ(t.join(), 0);
  EXPECT_EQ(t.join(), 0);
}

TEST(Thread, RunsBodyAndCanBeRestartedAfterJoin) {
  OneShot t;
  ASSERT_EQ(t.start(), 0);
  EXPECT_TRUE(t.isStarted());
  EXPECT_EQ(t.join(), 0);
  EXPECT_TRUE(t.ran);
  EXPECT_FALSE(t.isStarted());
  EXPECT_EQ(t.join(), 0);
  t.ran = false;
  ASSERT_EQ(t.start(), 0);
  EXPECT_EQ(t.join(), 0);
  EXPECT_TRUE(t.ran);
}

TEST(Thread, DestructorJoinsAFinishedBody) {
  auto t = std::make_unique<OneShot>();
  ASSERT_EQ(t->start(), 0);
  while (!t->ran) sleepMs(1);
  t.reset();  // must not block
}

TEST(Thread, StopFlagEndsTheLoop) {
  FlagThread t;
  ASSERT_EQ(t.start(), 0);
  while (t.rounds < 3) sleepMs(1);
  t.running = false;
  EXPECT_EQ(t.join(), 0);
}

TEST(Thread, KillForgetsTheThreadWithoutEndingTheProcess) {
  auto t = std::make_unique<FlagThread>();
  ASSERT_EQ(t->start(), 0);
  while (t->rounds < 1) sleepMs(1);
  EXPECT_EQ(t->kill(), 0);
  EXPECT_FALSE(t->isStarted());
  EXPECT_EQ(t->join(), 0);
  // The detached body goes on until its flag stops it.
  int seen = t->rounds;
  while (t->rounds == seen) sleepMs(1);
  t->running = false;
  sleepMs(50);
  t.reset();
}

TEST(Mutex, TryLockFailsWhileAnotherThreadHoldsIt) {
  Mutex m;
  ASSERT_EQ(m.lock(), 0);
  std::atomic<int> result{-1};
  std::thread other([&] { result = m.tryLock() ? 1 : 0; });
  other.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(m.unlock(), 0);
  EXPECT_TRUE(m.tryLock());
  EXPECT_EQ(m.unlock(), 0);
}

TEST(Mutex, LockerSerialisesWriters) {
  Mutex m;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 10000; ++j) {
        MutexLocker lock(m);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(SleepMs, ZeroReturnsAtOnce) { EXPECT_EQ(sleepMs(0), 0); }

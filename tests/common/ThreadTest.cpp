#include "common/Mutex.h"
#include "common/StdMutex.h"
#include "common/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <new>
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
  std::atomic<size_t> stackSize{0};

 protected:
  void threadCode() override {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      size_t size = 0;
      if (pthread_attr_getstacksize(&attributes, &size) == 0) stackSize = size;
      pthread_attr_destroy(&attributes);
    }
    ran = true;
  }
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

TEST(Thread, RunsOnTheStackSizeAskedForAndReportsARefusedOne) {
  OneShot t;
  t.setStackSize(size_t{1} << 20);
  ASSERT_EQ(t.start(), 0);
  EXPECT_EQ(t.join(), 0);
  EXPECT_TRUE(t.ran);
  EXPECT_EQ(t.stackSize.load(), size_t{1} << 20);

  // Below the system's minimum: creation fails with the error and nothing runs.
  OneShot tooSmall;
  tooSmall.setStackSize(1);
  EXPECT_EQ(tooSmall.start(), EINVAL);
  EXPECT_FALSE(tooSmall.isStarted());
  EXPECT_EQ(tooSmall.join(), 0);
  EXPECT_FALSE(tooSmall.ran);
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

// A body that goes on touching its object for a while after its flag has dropped, as a body
// that finishes its current round does.
class LingeringThread : public Thread {
 public:
  ~LingeringThread() override {
    running = false;
    join();
  }
  std::atomic<bool> running{true};
  std::atomic<int> rounds{0};
  // Written by the body as its last act; read by the owner only after a join.
  bool left = false;

 protected:
  void threadCode() override {
    while (running) {
      ++rounds;
      sleepMs(1);
    }
    sleepMs(20);
    left = true;
  }
};

// Waits until the body has made another round: it still runs.
void expectBodyGoesOn(const LingeringThread& t) {
  const int seen = t.rounds;
  while (t.rounds == seen) sleepMs(1);
}

TEST(Thread, KillForgetsTheThreadButItsOwnerStillWaitsForTheBody) {
  // The body runs on after kill; stopping it through its flag and joining (what the derived
  // destructor does) must wait until it has left the object.
  auto t = std::make_unique<LingeringThread>();
  ASSERT_EQ(t->start(), 0);
  expectBodyGoesOn(*t);
  EXPECT_EQ(t->kill(), 0);
  EXPECT_FALSE(t->isStarted());
  EXPECT_EQ(t->kill(), 0);
  expectBodyGoesOn(*t);
  t->running = false;
  EXPECT_EQ(t->join(), 0);
  EXPECT_TRUE(t->left);
  EXPECT_EQ(t->join(), 0);

  // The object may be restarted, and destroying it right after a kill waits for the body.
  t->left = false;
  t->running = true;
  ASSERT_EQ(t->start(), 0);
  expectBodyGoesOn(*t);
  EXPECT_EQ(t->kill(), 0);
  t.reset();
}

TEST(Thread, KillOfADetachedThreadIsAccepted) {
  OneShot t;
  ASSERT_EQ(t.start(), 0);
  while (!t.ran) sleepMs(1);
  sleepMs(5);
  EXPECT_EQ(t.detach(), 0);
  EXPECT_EQ(t.kill(), 0);
  EXPECT_FALSE(t.isStarted());
  EXPECT_EQ(t.join(), 0);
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

// ---- lock types and the thread checker

// Each lock type, the standard lock it is made of, and where that lies inside it.
template <class Lock>
struct LockLayout;

template <>
struct LockLayout<Mutex> {
  using Standard = std::mutex;
  static constexpr size_t kOffset = sizeof(void*);  // behind the table pointer
  static void lock(Mutex& m) { m.lock(); }
  static void unlock(Mutex& m) { m.unlock(); }
};

template <>
struct LockLayout<StdMutex> {
  using Standard = std::mutex;
  static constexpr size_t kOffset = 0;
  static void lock(StdMutex& m) { m.lock(); }
  static void unlock(StdMutex& m) { m.unlock(); }
};

template <>
struct LockLayout<StdRecursiveMutex> {
  using Standard = std::recursive_mutex;
  static constexpr size_t kOffset = 0;
  static void lock(StdRecursiveMutex& m) { m.lock(); }
  static void unlock(StdRecursiveMutex& m) { m.unlock(); }
};

static_assert(sizeof(Mutex) == sizeof(void*) + sizeof(std::mutex));
static_assert(sizeof(StdMutex) == sizeof(std::mutex));
static_assert(sizeof(StdRecursiveMutex) == sizeof(std::recursive_mutex));

// A lock made where another lived before (an earlier stack frame, a freed heap block) is a new
// lock to the thread checker, and one that ends takes its lock orders with it. The checker is
// the judge here: in the ThreadSanitizer build it reported a lock-order inversion for each pair
// of blocks below when the lock types did not tell it of their beginning and end.
template <class Lock>
class LockLifetime : public ::testing::Test {};

using LockTypes = ::testing::Types<Mutex, StdMutex, StdRecursiveMutex>;
TYPED_TEST_SUITE(LockLifetime, LockTypes);

TYPED_TEST(LockLifetime, ANewLockInheritsNoLockOrderOfAStandardOneThatEndedAtItsAddress) {
  using Layout = LockLayout<TypeParam>;
  using Standard = typename Layout::Standard;
  StdMutex outer;
  alignas(TypeParam) unsigned char storage[sizeof(TypeParam)];
  auto* old = new (storage + Layout::kOffset) Standard;
  {
    const std::lock_guard<std::mutex> first(outer);
    const std::lock_guard<Standard> second(*old);
  }
  old->~Standard();  // ends without a word to the checker, as every standard lock does
  auto* fresh = new (storage) TypeParam;
  Layout::lock(*fresh);
  {
    const std::lock_guard<std::mutex> second(outer);
  }
  Layout::unlock(*fresh);
  fresh->~TypeParam();
}

TYPED_TEST(LockLifetime, ALockThatEndsLeavesNoLockOrderToAStandardOneMadeLaterAtItsAddress) {
  using Layout = LockLayout<TypeParam>;
  using Standard = typename Layout::Standard;
  StdMutex outer;
  alignas(TypeParam) unsigned char storage[sizeof(TypeParam)];
  auto* old = new (storage) TypeParam;
  {
    const std::lock_guard<std::mutex> first(outer);
    Layout::lock(*old);
    Layout::unlock(*old);
  }
  old->~TypeParam();
  auto* later = new (storage + Layout::kOffset) Standard;
  {
    const std::lock_guard<Standard> first(*later);
    const std::lock_guard<std::mutex> second(outer);
  }
  later->~Standard();
}

TEST(SleepMs, ZeroReturnsAtOnce) { EXPECT_EQ(sleepMs(0), 0); }

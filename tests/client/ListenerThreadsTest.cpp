// Listener deliveries on several threads: a removal returns only when the removed listener's
// running calls have ended, registrations from inside calls on two threads never wait for each
// other, and deliveries, registrations and adapter registrations run side by side without a
// stale call (ASan and ThreadSanitizer builds check the memory).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/KRNXClientListenerContainer.h"
#include "client/ListenerAdapterRegistry.h"
#include "client/ListenerDeliveries.h"
#include "client/ListenerTestHost.h"

namespace ListenerThreadsTest {
namespace {

using listenertest::EventLog;
using listenertest::RecordingListener;
using Lines = std::vector<std::string>;

// Opened once by one thread; others wait for it (bounded, so that a fault fails instead of hanging).
class Gate {
 public:
  void open() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST(ListenerThreads, RemovalReturnsOnlyAfterTheRemovedListenersRunningCall) {
  EventLog log;
  RecordingListener a("A", log);
  KRNXClientListenerContainer container;
  container.addListener(&a);
  Gate entered;
  Gate release;
  Gate removed;
  std::atomic<bool> removedDuringCall{false};
  std::atomic<bool> hold{true};
  a.during = [&](const std::string&) {
    if (!hold.exchange(false)) return;
    entered.open();
    EXPECT_TRUE(release.wait());
    // What the owner may do once removal returned (destroy the listener) must not happen yet.
    removedDuringCall = removed.wait(std::chrono::milliseconds(0));
  };
  std::thread raiser([&] { container.onStatusText("running"); });
  ASSERT_TRUE(entered.wait());
  std::thread remover([&] {
    EXPECT_TRUE(container.removeListener(&a));
    removed.open();
  });
  // The removal stays blocked while A's call runs; a removal that did not wait would be back.
  EXPECT_FALSE(removed.wait(std::chrono::milliseconds(200)));
  release.open();
  remover.join();
  raiser.join();
  EXPECT_FALSE(removedDuringCall);
  container.onStatusText("after");
  EXPECT_EQ(log.take(), Lines{"A onStatusText running"});
}

// A removal inside a call cannot wait for other threads' deliveries: two of them, each inside a
// delivery and removing a listener of the other's container, would wait for each other forever.
TEST(ListenerThreads, RemovalsInsideCallsOnTwoThreadsDoNotWaitForEachOther) {
  EventLog log;
  RecordingListener a("A", log);
  RecordingListener b("B", log);
  RecordingListener c("C", log);
  RecordingListener d("D", log);
  KRNXClientListenerContainer first;
  KRNXClientListenerContainer second;
  first.addListener(&a);
  first.addListener(&d);
  second.addListener(&c);
  second.addListener(&b);
  std::barrier bothInside(2);
  // Both removals are done before either delivery goes on to the removed listener.
  a.during = [&](const std::string&) {
    bothInside.arrive_and_wait();
    EXPECT_TRUE(second.removeListener(&b));
    bothInside.arrive_and_wait();
  };
  c.during = [&](const std::string&) {
    bothInside.arrive_and_wait();
    EXPECT_TRUE(first.removeListener(&d));
    bothInside.arrive_and_wait();
  };
  std::thread one([&] { first.onStatusText("1"); });
  std::thread two([&] { second.onStatusText("2"); });
  one.join();
  two.join();
  Lines lines = log.take();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (Lines{"A onStatusText 1", "C onStatusText 2"}));
}

TEST(ListenerThreads, RetiredObjectsOutliveEveryDeliveryBegunBeforeThem) {
  std::atomic<int> ran{0};
  ListenerDeliveries::retire([&] { ++ran; });
  EXPECT_EQ(ran, 1) << "no delivery runs: at once";
  {
    const ListenerDeliveries::Scope delivering;
    ListenerDeliveries::retire([&] { ++ran; });
    EXPECT_FALSE(ListenerDeliveries::synchronize()) << "it would wait for itself";
    EXPECT_EQ(ran, 1);
  }
  EXPECT_EQ(ran, 2) << "the end of the delivery freed it";

  Gate entered;
  Gate release;
  std::thread other([&] {
    const ListenerDeliveries::Scope delivering;
    entered.open();
    EXPECT_TRUE(release.wait());
  });
  ASSERT_TRUE(entered.wait());
  ListenerDeliveries::retire([&] { ++ran; });
  EXPECT_EQ(ran, 2) << "another thread's delivery still runs";
  release.open();
  other.join();
  EXPECT_TRUE(ListenerDeliveries::synchronize());
  EXPECT_EQ(ran, 3);
}

// Deliveries that follow each other without a pause on another thread never starve a waiting
// registration: a grace period waits only for those begun before it.
TEST(ListenerThreads, SynchronizeEndsWhileDeliveriesKeepComing) {
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop) {
      const ListenerDeliveries::Scope delivering;
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(ListenerDeliveries::synchronize());
  stop = true;
  busy.join();
}

// A listener that owns its memory: a call after its owner deleted it writes freed memory.
class CountingListener : public RecordingListener {
 public:
  explicit CountingListener(EventLog& log) : RecordingListener("N", log) {
    during = [this](const std::string&) { calls_.fetch_add(1, std::memory_order_relaxed); };
  }

 private:
  std::atomic<uint64_t> calls_{0};
};

TEST(ListenerThreads, DeliveriesAndRegistrationsRunSideBySide) {
  EventLog ignored = EventLog::discarding();
  KRNXClientListenerContainer containers[2];
  constexpr int kRounds = 300;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> delivered{0};
  // The registrations begin once every delivering thread is under way: on a loaded machine
  // they could otherwise all be over before a single delivery began.
  std::latch delivering(3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      KRNXClientListenerContainer& container = containers[t % 2];
      bool first = true;
      while (!stop) {
        container.onProgress(t);
        container.onMemberFirmwareUpdateError(t, 1);
        container.onDeleteProgress(10);
        delivered.fetch_add(1, std::memory_order_relaxed);
        if (first) delivering.count_down();
        first = false;
      }
    });
  }
  // Class listeners added and removed, deleted right after their removal returned.
  threads.emplace_back([&] {
    delivering.wait();
    for (int i = 0; i < kRounds; ++i) {
      auto listener = std::make_unique<CountingListener>(ignored);
      containers[i % 2].addListener(listener.get());
      containers[i % 2].addPrivateListener(listener.get());
      EXPECT_TRUE(containers[i % 2].removeListener(listener.get()));
      EXPECT_TRUE(containers[i % 2].removePrivateListener(listener.get()));
    }
  });
  // Function tables on both containers at once, through the library's adapters.
  threads.emplace_back([&] {
    static const KRNXClientListenerFunctionPointers table = listenertest::FunctionHost<90>::table();
    static const PrivListenerFunctionPointers privateTable = listenertest::FunctionHost<90>::privateTable();
    ListenerAdapterRegistry& registry = ListenerAdapterRegistry::instance();
    delivering.wait();
    for (int i = 0; i < kRounds; ++i) {
      registry.addListener(&containers[0], &table);
      registry.addListener(&containers[1], &table);
      registry.addPrivateListener(&containers[1], &privateTable);
      registry.removeListener(&containers[0], &table);
      registry.removeListener(&containers[1], &table);
      registry.removePrivateListener(&containers[1], &privateTable);
    }
  });
  // A listener that removes itself from inside its call, again and again.
  threads.emplace_back([&] {
    EventLog log = EventLog::discarding();
    RecordingListener self("S", log);
    std::atomic<int> removals{0};
    self.during = [&](const std::string& operation) {
      if (operation == "onStatusText" && containers[0].removeListener(&self)) ++removals;
    };
    delivering.wait();
    for (int i = 0; i < kRounds; ++i) {
      containers[0].addListener(&self);
      containers[0].onStatusText("x");
    }
    EXPECT_EQ(removals, kRounds);
    // It may still be finishing a call another thread began: wait for those before it goes.
    EXPECT_TRUE(ListenerDeliveries::synchronize());
  });
  for (size_t i = 3; i < threads.size(); ++i) threads[i].join();
  stop = true;
  for (size_t i = 0; i < 3; ++i) threads[i].join();
  EXPECT_GT(delivered.load(), 0u);
  EXPECT_EQ(ListenerAdapterRegistry::instance().adapterCount(), 0u);
  EXPECT_EQ(ListenerAdapterRegistry::instance().privateAdapterCount(), 0u);
  EXPECT_TRUE(ListenerDeliveries::synchronize());
}

}  // namespace
}  // namespace ListenerThreadsTest

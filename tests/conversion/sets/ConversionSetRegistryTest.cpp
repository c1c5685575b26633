#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/base/ChannelTypeCodes.h"

// A named namespace: the test programs build in unity mode.
namespace conversionsetregistry_test {
namespace {

TEST(ConversionSetRegistryTest, FreesOnlyWhatItMadeAndStillHolds) {
  ConversionSet* made = ConversionSetRegistry::create();
  ASSERT_NE(made, nullptr);
  IConversionSet* asHostsSeeIt = made;
  EXPECT_EQ(ConversionSetRegistry::find(asHostsSeeIt), made);

  ConversionSet elsewhere;  // a plain set, as the client copies them for its own use
  ConversionSetRegistry::free(&elsewhere);
  ConversionSetRegistry::free(nullptr);
  EXPECT_EQ(ConversionSetRegistry::find(&elsewhere), nullptr);

  ConversionSetRegistry::free(asHostsSeeIt);
  EXPECT_EQ(ConversionSetRegistry::find(asHostsSeeIt), nullptr);
  // A second release of the same pointer is ignored (ASan would see a double delete).
  ConversionSetRegistry::free(asHostsSeeIt);

  ConversionSet* a = ConversionSetRegistry::create();
  ConversionSet* b = ConversionSetRegistry::create();
  ConversionSetRegistry::freeAll();
  EXPECT_EQ(ConversionSetRegistry::find(a), nullptr);
  EXPECT_EQ(ConversionSetRegistry::find(b), nullptr);
}

// Hosts create, fill, look up and release sets on many threads at once, and hand in pointers
// the registry never made. Every set is destroyed once (ASan), and the registry's bookkeeping
// has no race (ThreadSanitizer). (A pointer released twice is not released from two threads
// here: once its set is gone, another thread's new set may take the same address.)
TEST(ConversionSetRegistryTest, ConcurrentCreateAndRelease) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&go, t] {
      while (!go.load()) std::this_thread::yield();
      std::vector<ConversionSet*> held;
      for (int i = 0; i < kRounds; ++i) {
        ConversionSet* set = ConversionSetRegistry::create();
        ASSERT_NE(set, nullptr);
        set->addChannel(CH_CAN, static_cast<uint8_t>(t), "BLF", i, 1, 0, false, 0);
        set->addTimeSpan(static_cast<uint64_t>(i), static_cast<uint64_t>(i) + 1, 0);
        EXPECT_EQ(ConversionSetRegistry::find(set), set);
        held.push_back(set);
        // Release in another order than made, a few at a time.
        if (held.size() == 4) {
          for (auto it = held.rbegin(); it != held.rend(); ++it) ConversionSetRegistry::free(*it);
          held.clear();
        }
        ConversionSet local;
        ConversionSetRegistry::free(&local);
      }
      for (ConversionSet* set : held) ConversionSetRegistry::free(set);
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  ConversionSetRegistry::freeAll();
}

}  // namespace
}  // namespace conversionsetregistry_test

#include "device/base/CommonLoggerDetector.h"
#include "device/base/LoggerDetector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// The detector made on first use listens for gateway loggers: on a private free port here.
class LoopbackDiscovery : public ::testing::Environment {
 public:
  void SetUp() override {
    DiscoverySettings settings;
    settings.primaryPort = settings.secondaryPort = 9;
    settings.gatewayPort = 0;
    settings.interfaces = [] { return std::vector<LocalInterface>{{"127.0.0.1", "255.0.0.0"}}; };
    LoggerDetector::setDefaultSettings(settings);
  }
};
[[maybe_unused]] ::testing::Environment* const kLoopbackDiscovery =
    ::testing::AddGlobalTestEnvironment(new LoopbackDiscovery);

static_assert(std::is_base_of_v<Singleton<CommonLoggerDetector>, CommonLoggerDetector>);
static_assert(!std::is_copy_constructible_v<CommonLoggerDetector>);
static_assert(std::has_virtual_destructor_v<Singleton<CommonLoggerDetector>>);

TEST(CommonLoggerDetector, ConcurrentFirstCallsShareOneInstance) {
  // In a child process, so that the first call really is the first one of the process.
  EXPECT_EXIT(
      {
        constexpr int kThreads = 16;
        std::vector<CommonLoggerDetector*> seen(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
          threads.emplace_back([&seen, i] { seen[i] = CommonLoggerDetector::getInstance(); });
        for (std::thread& t : threads) t.join();
        bool same = seen[0] != nullptr;
        for (CommonLoggerDetector* d : seen) same = same && d == seen[0];
        same = same && CommonLoggerDetector::getInstance() == seen[0];
        // Normal exit runs the exit action that destroys the instance.
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CommonLoggerDetector, LaterCallsReturnTheSameInstance) {
  CommonLoggerDetector* first = CommonLoggerDetector::getInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CommonLoggerDetector::getInstance(), first);
}

}  // namespace

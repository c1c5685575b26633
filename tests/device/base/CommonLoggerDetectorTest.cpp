#include "device/base/CommonLoggerDetector.h"
#include "device/base/GatewayPortListener.h"
#include "device/base/LoggerDetector.h"
#include "device/base/UdpSocket.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "support/TestProgram.h"

namespace {

// The gateway port of the detector made on first use: one that was free a moment ago.
uint16_t g_gatewayPort = 0;

// Set in a child made by fork. The leak check at its exit would try to stop the threads that
// stayed with the parent, and can hang there; it would find nothing meaningful anyway, since
// their stacks are not the child's.
std::atomic<bool> g_inForkedChild{false};

}  // namespace

// The leak checker asks this before its check at exit (address sanitizer builds only).
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off() { return g_inForkedChild.load() ? 1 : 0; }

namespace {

// The detector made on first use listens for gateway loggers on that port, and pings only on
// loopback.
class LoopbackDiscovery : public ::testing::Environment {
 public:
  void SetUp() override {
    g_gatewayPort = UdpSocket("127.0.0.1", 0).localPort();
    DiscoverySettings settings;
    settings.primaryPort = settings.secondaryPort = 9;
    settings.gatewayPort = g_gatewayPort;
    settings.interfaces = [] { return std::vector<LocalInterface>{{"127.0.0.1", "255.0.0.0"}}; };
    LoggerDetector::setDefaultSettings(settings);
  }
};
[[maybe_unused]] ::testing::Environment* const kLoopbackDiscovery =
    testsupport::runsProgram("device_tests")
        ? ::testing::AddGlobalTestEnvironment(new LoopbackDiscovery)
        : nullptr;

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

TEST(CommonLoggerDetector, AProcessForkedAfterDiscoveryExitsCleanlyAndLeavesTheParentsDetectorAlone) {
  CommonLoggerDetector* parent = CommonLoggerDetector::getInstance();
  ASSERT_TRUE(parent->isUsable());
  // The parent's detector shares its gateway port's listener with this hold.
  std::shared_ptr<GatewayPortListener> gateway = GatewayPortListener::acquire(g_gatewayPort);
  ASSERT_TRUE(gateway->isListening());
  struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    bool any = false;
  };
  // Shared with the callback, which stays with the listener until the test leaves it.
  auto heard = std::make_shared<Heard>();
  const int subscription = gateway->subscribe([heard](const std::string&) {
    std::lock_guard<std::mutex> lock(heard->mutex);
    heard->any = true;
    heard->changed.notify_all();
  });
  struct Case {
    const char* what;
    bool usesDiscovery;
  };
  for (const Case& c : {Case{"exits at once", false}, Case{"uses discovery, then exits", true}}) {
    SCOPED_TRACE(c.what);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_inForkedChild = true;
      // A child that hangs ends with the alarm.
      ::alarm(20);
      // As in a host that does not share it: only the detector holds the listener.
      gateway.reset();
      int code = 0;
      if (c.usesDiscovery) {
        // The parent's detector has no listener thread here: the child gets its own.
        CommonLoggerDetector* own = CommonLoggerDetector::getInstance();
        if (own == parent || !own->isUsable()) code = 3;
      }
      // Runs the exit routine that destroys the instance.
      std::exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "child status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(CommonLoggerDetector::getInstance(), parent);
  EXPECT_TRUE(parent->isUsable());
  // The children's exits did not end the parent's gateway listener.
  const uint8_t byte = 0xA5;
  ASSERT_TRUE(UdpSocket("127.0.0.1", 0).sendTo("127.0.0.1", g_gatewayPort, &byte, 1));
  {
    std::unique_lock<std::mutex> lock(heard->mutex);
    EXPECT_TRUE(heard->changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard->any; }));
  }
  gateway->unsubscribe(subscription);
}

}  // namespace

/*
 * Checks how a pool lends FTP and SFP clients by logger address, how callers wait until one comes
 * back, and how connecting and disconnecting run through the clients. The fake factory keeps the
 * clients it made, the connects and the delays, so tests can compare pointers and counts. A call
 * expected to block runs through std::async, the test thread then releases a client or disconnects
 * the pool, and the future shows what the caller received.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PipelineFakes.h"
#include "common/HiddenSettings.h"
#include "download/FTPClientPool.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace FTPClientPoolTest {
namespace {

using pipelinefakes::FakeClient;
using pipelinefakes::FakeFactory;
using namespace std::chrono_literals;

// Only an upper bound: the waits end as soon as the future is ready, so a passing test does not
// spend this time.
constexpr auto kWait = 30s;

FtpConnectionSettings logger(const std::string& host, const std::string& sfpAddress) {
  return FtpConnectionSettings(host, "user", "pw", 21, sfpAddress, 5000);
}

class ClientPoolFixture : public ::testing::Test {
 protected:
  // The path applies to the whole process, so each test points it into its own directory and
  // TearDown takes it out again before dir_ is destroyed.
  void SetUp() override { setHiddenSettingsFilePath(dir_.file("hidden.ini")); }
  void TearDown() override { setHiddenSettingsFilePath(""); }

  testsupport::LogCapture log_;
  testsupport::TempDir dir_;
  LogInstance owner_{"seq", "src"};
  FakeFactory factory_;
};

TEST_F(ClientPoolFixture, ThirdCallerWaitsForARelease) {
  FTPClientPool pool(2, &owner_, false, factory_);
  ASSERT_TRUE(pool.connect({logger("127.0.0.1", "127.0.1.1")}));
  IFileTransferClient* a = pool.getFreeFTPClient("127.0.0.1:21");
  IFileTransferClient* b = pool.getFreeFTPClient("127.0.0.1:21");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  auto third = std::async(std::launch::async, [&] { return pool.getFreeFTPClient("127.0.0.1:21"); });
  // b stays lent, so a is the only client that can satisfy the third caller.
  pool.releaseClient(a);
  ASSERT_EQ(third.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(third.get(), a);  // the first free one in creation order
  // Created with the caller's identity and in order: the first FTP client is the first handed out.
  const auto made = factory_.made();
  // Index 1, because the factory made another client before the first FTP client.
  EXPECT_EQ(made[1].client, a);
  EXPECT_EQ(made[1].subName, "src");
}

// The pool size of 2 applies to FTP clients; a logger has a single SFP client, so the second
// request already has to wait.
TEST_F(ClientPoolFixture, SecondSfpRequestWaitsUntilTheFirstIsReturned) {
  FTPClientPool pool(2, &owner_, false, factory_);
  ASSERT_TRUE(pool.connect({logger("127.0.0.1", "127.0.1.1")}));
  auto first = pool.acquireSFPClient("127.0.0.1:21");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isSFPClient());
  auto second = std::async(std::launch::async, [&] { return pool.acquireSFPClient("127.0.0.1:21"); });
  // The raw pointer is kept for the comparison below, since the lease is empty after reset.
  IFileTransferClient* c = first.get();
  first.reset();
  ASSERT_EQ(second.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(second.get().get(), c);
}

// Eight threads compete for three clients, 200 rounds each, so most of them have to wait for a
// release at some point.
TEST_F(ClientPoolFixture, ConcurrentCallersNeverShareAClient) {
  FTPClientPool pool(3, &owner_, false, factory_);
  ASSERT_TRUE(pool.connect({logger("127.0.0.1", "127.0.1.1")}));
  std::mutex m;
  std::set<IFileTransferClient*> held;
  std::atomic<bool> shared{false};
  std::vector<std::thread> loaders;
  for (int t = 0; t < 8; ++t)
    loaders.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto lease = pool.acquireFTPClient("127.0.0.1:21");
        {
          std::lock_guard<std::mutex> lock(m);
          // insert reports false when the pointer is already in the set, which means that two
          // leases hold the same client at once.
          if (!held.insert(lease.get()).second) shared = true;
        }
        std::this_thread::yield();
        std::lock_guard<std::mutex> lock(m);
        // The entry must go while the lease still holds the client. The lease is declared first
        // and so ends last; erased after it, the next holder could find the old entry and raise a
        // false alarm.
        held.erase(lease.get());
      }
    });
  for (auto& l : loaders) l.join();
  EXPECT_FALSE(shared);
}

// A loader that leaves by an exception gives its client back; before, the next loader of
// that logger waited for ever.
TEST_F(ClientPoolFixture, LeaseGivesTheClientBackWhenTheLoaderFails) {
  // With a single client, one that is not returned would leave the next caller waiting. Unwinding
  // destroys the lease before the handler is entered.
  FTPClientPool pool(1, &owner_, false, factory_);
  ASSERT_TRUE(pool.connect({logger("127.0.0.1", "127.0.1.1")}));
  try {
    auto lease = pool.acquireFTPClient("127.0.0.1:21");
    ASSERT_TRUE(lease);
    throw std::runtime_error("load failed");
  } catch (const std::runtime_error&) {
  }
  auto next = std::async(std::launch::async, [&] { return pool.getFreeFTPClient("127.0.0.1:21"); });
  ASSERT_EQ(next.wait_for(kWait), std::future_status::ready);
  EXPECT_NE(next.get(), nullptr);
}

TEST_F(ClientPoolFixture, UnknownAddressGivesNoClient) {
  FTPClientPool pool(2, &owner_, false, factory_);
  ASSERT_TRUE(pool.connect({logger("127.0.0.1", "127.0.1.1")}));
  EXPECT_EQ(pool.getFreeFTPClient("127.0.0.9:21"), nullptr);
  EXPECT_TRUE(log_.contains("No ftp instance found for 127.0.0.9:21"));
  // Empties the capture, so the last check sees only what the SFP lookup logs, which is nothing.
  log_.take();
  EXPECT_EQ(pool.getFreeSFPClient("127.0.0.9:21"), nullptr);
  EXPECT_TRUE(log_.take().empty());
}

TEST_F(ClientPoolFixture, ReleasingTwiceOrAStrangerChangesNothing) {
  FTPClientPool pool(1, &owner_, false, factory_);
  ASSERT_TRUE(pool.connect({logger("127.0.0.1", "127.0.1.1")}));
  IFileTransferClient* c = pool.getFreeFTPClient("127.0.0.1:21");
  FakeClient stranger(false);
  pool.releaseClient(&stranger);
  pool.releaseClient(nullptr);
  auto waiting = std::async(std::launch::async, [&] { return pool.getFreeFTPClient("127.0.0.1:21"); });
  pool.releaseClient(c);
  ASSERT_EQ(waiting.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(waiting.get(), c);
  pool.releaseClient(c);
  pool.releaseClient(c);  // the second release finds no mark
  // Had the double release counted twice, the client could be lent twice. It is lent once here,
  // and the next request blocks.
  EXPECT_EQ(pool.getFreeFTPClient("127.0.0.1:21"), c);
  auto blocked = std::async(std::launch::async, [&] { return pool.getFreeFTPClient("127.0.0.1:21"); });
  pool.disconnectAll();  // wakes the waiter, which gets nothing
  ASSERT_EQ(blocked.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(blocked.get(), nullptr);
}

TEST_F(ClientPoolFixture, ConnectStopsAtTheFirstFailingClient) {
  struct Case {
    const char* label;
    int failAt;
    size_t connects;
  };
  // Per logger: its two FTP clients, then its SFP client.
  for (const Case& c : {Case{"first_ftp_of_second_logger", 4, 4}, Case{"sfp_of_first_logger", 3, 3}}) {
    FakeFactory factory;
    factory.failConnectNumber = c.failAt;
    factory.failCode = 3;
    factory.failText = "login failed";
    FTPClientPool pool(2, &owner_, false, factory);
    EXPECT_FALSE(pool.connect({logger("127.0.0.1", "127.0.1.1"), logger("127.0.0.2", "127.0.1.2"),
                               logger("127.0.0.3", "127.0.1.3")}))
        << c.label;
    std::string text;
    EXPECT_EQ(pool.getLastError(text), 3) << c.label;
    EXPECT_EQ(text, "login failed") << c.label;
    EXPECT_EQ(factory.connects().size(), c.connects) << c.label;
  }
}

TEST_F(ClientPoolFixture, SfpDelaysFollowTheJumboFlagAndTheHiddenSettings) {
  struct Case {
    bool jumbo;
    std::string ini;
    SfpDelays expected;
  };
  // Without settings the jumbo flag picks 40 and 32 in place of 12 and 8. In the last case the
  // file replaces 12 by 15 and -1 by 70, while 8 stays.
  for (const Case& c : {Case{false, "", {12, 8, -1}}, Case{true, "", {40, 32, -1}},
                        Case{false, "SFPUpperDelayLimit=70\nsfpStartDelay=15\n", {15, 8, 70}}}) {
    // Written before the pool exists, and rewritten in each round so that no setting carries over
    // to the next case.
    testsupport::writeFile(dir_.file("hidden.ini"), c.ini);
    FakeFactory factory;
    FTPClientPool pool(2, &owner_, c.jumbo, factory);
    ASSERT_TRUE(pool.connect({logger("127.0.0.1", "127.0.1.1")}));
    ASSERT_EQ(factory.delays.size(), 1u);
    EXPECT_EQ(factory.delays[0].second, c.expected) << c.ini;
  }
}

TEST_F(ClientPoolFixture, DisconnectAllClosesEveryClient) {
  FTPClientPool pool(2, &owner_, false, factory_);
  // Two loggers with two FTP clients and one SFP client each make 6; the second gets its SFP
  // client although its SFP address is empty.
  ASSERT_TRUE(pool.connect({logger("127.0.0.1", "127.0.1.1"), logger("127.0.0.2", "")}));
  pool.disconnectAll();
  for (const auto& m : factory_.made()) EXPECT_EQ(m.client->disconnects.load(), 1);
  EXPECT_EQ(factory_.made().size(), 6u);
}

}  // namespace
}  // namespace FTPClientPoolTest

/*
 * Checks the process-wide CommonLoggerDetector against a simulated logger: when it scans again,
 * how it waits for a restart and how it groups loggers into clusters. The detector outlives the
 * single test, so the fixture points it at the test's own peer before the test and away from it
 * afterwards. Tests of the cache count the PING requests the peer has received, and a manual clock
 * decides how old the cache is.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "DiscoveryTestSupport.h"
#include "device/base/CommonLoggerDetector.h"
#include "device/base/LoggerDetector.h"

namespace CommonLoggerDetectorCacheTest {

namespace {

using namespace std::chrono_literals;
using disctest::SimDiscoveryPeer;

// The process's detector, pointed at the simulated logger for one test.
class CommonDetector : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made on first use: with loopback settings, so it does not listen on the gateway port.
    LoggerDetector::setDefaultSettings(disctest::loopbackSettings(9));
    detector = CommonLoggerDetector::getInstance();
    // The default settings count just when the instance is made. Later tests get the existing
    // instance, so it has to be told the port of the new peer here.
    detector->reconfigure(disctest::loopbackSettings(peer.port()));
  }
  // Runs before the fixture's peer is destroyed, so the detector is no longer aimed at a port that
  // is about to close.
  void TearDown() override { detector->reconfigure(disctest::loopbackSettings(9)); }

  SimDiscoveryPeer peer;
  CommonLoggerDetector* detector = nullptr;
};

// The limit is exclusive: at an age of exactly 2 s the cached list still serves, and at 3 s the
// next call scans. An unknown number such as 201 does not cause a scan either while the cache is
// fresh.
TEST_F(CommonDetector, ScansOnlyWhenTheCacheIsOlderThanTwoSeconds) {
  disctest::ManualClock clock;
  platform::ScopedClock scoped(clock);
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200"));
  ASSERT_EQ(detector->getDetectedLoggers(false).size(), 1u);
  EXPECT_EQ(peer.count("PING "), 1u);
  clock.advance(2s);
  ASSERT_TRUE(detector->findLogger("200").has_value());
  ASSERT_TRUE(detector->findLogger("127.0.0.2").has_value());
  EXPECT_FALSE(detector->findLogger("201").has_value());
  EXPECT_EQ(peer.count("PING "), 1u);
  clock.advance(1s);
  detector->getDetectedLoggers(false);
  EXPECT_EQ(peer.count("PING "), 2u);
  // The argument true scans at once, although the clock has not moved since the last scan.
  detector->getDetectedLoggers(true);
  EXPECT_EQ(peer.count("PING "), 3u);
}

TEST_F(CommonDetector, RestartWaitSeesTheLoggerGoAndComeBack) {
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200"));
  ASSERT_TRUE(detector->findLogger("200").has_value());
  // Still there: not gone within the time-out.
  EXPECT_FALSE(detector->waitForLoggerGone("200", 300ms));
  // The peer leaves the next two pings unanswered and then answers again by itself. That is enough
  // for the first wait to see the logger missing and for the second to see it return, without
  // another command in between.
  ASSERT_TRUE(peer.command("udp fault silence 2"));
  EXPECT_TRUE(detector->waitForLoggerGone("200", 10s));
  const auto back = detector->waitForLogger("200", 10s);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->ipAddress, "127.0.0.2");
  ASSERT_TRUE(peer.command("udp clear"));
  EXPECT_FALSE(detector->waitForLogger("200", 300ms).has_value());
}

// Here the logger stays away until it is told to come up, so a wait in between must run into its
// time-out and return nothing.
TEST_F(CommonDetector, RestartingLoggerIsGoneUntilItIsUpAgain) {
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200"));
  ASSERT_TRUE(detector->findLogger("200").has_value());
  ASSERT_TRUE(peer.command("restart never"));
  EXPECT_TRUE(detector->waitForLoggerGone("200", 10s));
  EXPECT_FALSE(detector->waitForLogger("200", 300ms).has_value());
  ASSERT_TRUE(peer.command("up"));
  EXPECT_TRUE(detector->waitForLogger("200", 10s).has_value());
}

// Read as a signed 32-bit number, 3000000000 would be -1294967296 and sort before 5. In unsigned
// order, network 5 comes first, so member C is in clusters[0]. The third logger belongs to no
// cluster and must not add one.
TEST_F(CommonDetector, ClustersAreGroupedByNetworkInUnsignedOrder) {
  ASSERT_TRUE(peer.command("udp identity kind=2 ip=127.0.0.20 mbnr=3000000000 "
                           "nb=A/S1/601/3/20010/21/11001/0/5000 nb=B/S2/602/3/20011/22/11002/1/5001"));
  ASSERT_TRUE(peer.command("udp identity kind=2 ip=127.0.0.21 mbnr=5 nb=C/S3/603/3/20010/21/11001/0/5000"));
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.22 mbnr=7"));
  const std::vector<SimpleQLXCluster> clusters = detector->getDetectedClusters(true);
  ASSERT_EQ(clusters.size(), 2u);
  ASSERT_EQ(clusters[0].members.size(), 1u);
  EXPECT_EQ(clusters[0].members[0].name, "C");
  ASSERT_EQ(clusters[1].members.size(), 2u);
  EXPECT_EQ(static_cast<uint32_t>(clusters[1].members[0].qlxNetworkId), 3000000000u);
}

TEST_F(CommonDetector, ClustersAreThoseOfTheCachedScanWithoutAScanOfTheirOwn) {
  disctest::ManualClock clock;
  platform::ScopedClock scoped(clock);
  ASSERT_TRUE(peer.command("udp identity kind=2 ip=127.0.0.20 mbnr=11 nb=A/S1/601/3/20010/21/11001/0/5000"));
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.22 mbnr=7"));
  const std::vector<LoggerConnectionInfo> loggers = detector->getDetectedLoggers(true);
  EXPECT_EQ(loggers.size(), 2u);  // the logger of no cluster is listed among the loggers
  const size_t pings = peer.count("PING ");
  const std::vector<SimpleQLXCluster> clusters = detector->getDetectedClusters(false);
  EXPECT_EQ(peer.count("PING "), pings);
  ASSERT_EQ(clusters.size(), 1u);
  ASSERT_EQ(clusters[0].members.size(), 1u);
  // The number is that of the member in the nb entry, 601, not the 11 of the logger that sent the
  // reply.
  EXPECT_EQ(clusters[0].members[0].mainboardNumber, "601");
  detector->getDetectedClusters(true);
  EXPECT_EQ(peer.count("PING "), pings + 1);
}

TEST(SimpleQLXCluster, SameMembersInAnyOrder) {
  // Fills in nothing but the mainboard numbers, so the comparison can rest on no other difference.
  // A longer list that contains the shorter one is still a different cluster.
  const auto cluster = [](std::initializer_list<const char*> numbers) {
    SimpleQLXCluster c;
    for (const char* n : numbers) {
      LoggerConnectionInfo info;
      info.mainboardNumber = n;
      c.members.push_back(info);
    }
    return c;
  };
  EXPECT_TRUE(cluster({"1", "2"}).hasSameMembers(cluster({"2", "1"})));
  EXPECT_FALSE(cluster({"1", "2"}).hasSameMembers(cluster({"1", "2", "3"})));
  EXPECT_FALSE(cluster({"1", "2"}).hasSameMembers(cluster({"1", "3"})));
  EXPECT_TRUE(cluster({}).hasSameMembers(cluster({})));
}

}  // namespace

}  // namespace CommonLoggerDetectorCacheTest

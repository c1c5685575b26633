// The cluster device interface's member-wide operations against three simulated loggers.
#include <gtest/gtest.h>

#include <string>

#include "device/ClusterTestSupport.h"
#include "device/QLXDeviceInterface.h"

namespace ClusterInterfaceTest {
namespace {

using clustertest::LoggerSpec;
using clustertest::SimCluster;

TEST(ClusterFixture, ThreeLoggersConnectInListOrderWithOneMaster) {
  SimCluster cluster({{"12", ""}, {"13", "", "4.2.0.901", true}, {"14", ""}});
  ASSERT_EQ(cluster.members().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(cluster.member(i).isConnected());
    EXPECT_EQ(cluster.member(i).getLoggerInfo().ipAddress, "127.0.0." + std::to_string(2 + i));
    EXPECT_EQ(cluster.member(i).getMainboardNumber(), 12u + i);
  }
  EXPECT_FALSE(cluster.member(0).isMaster());
  EXPECT_TRUE(cluster.member(1).isMaster());
  EXPECT_EQ(cluster.device().getInterfaceType(), DeviceInterface::kCluster);
}

TEST(ClusterFixture, OfflineMembersHaveTheirImagesAndNeverConnect) {
  clustertest::OfflineCluster cluster({{"21", "4.2.0.901", {{2, "a.qdt"}, {3, "b.qdt"}}}, {"22", "4.2.0.901", {{2, "c.qdt"}}}});
  ASSERT_EQ(cluster.members().size(), 2u);
  EXPECT_EQ(cluster.member(0).getDeviceInfos().mainboardNumber, 21u);
  EXPECT_EQ(cluster.member(1).getRdbWrapper().getTraceBlockTbl().size(), 1u);
  EXPECT_NE(cluster.member(0).getDeviceImage(), nullptr);
  EXPECT_FALSE(cluster.member(0).ensureConnected());
}

}  // namespace
}  // namespace ClusterInterfaceTest

// The cluster device interface's member-wide operations, its shutdown and connection check
// and its configuration archive, against three simulated loggers on 127.0.0.2 to .4.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/ClusterTestSupport.h"
#include "device/QLXDeviceInterface.h"
#include "support/TempDir.h"

namespace ClusterInterfaceTest {
namespace {

namespace fs = std::filesystem;
using clustertest::LoggerSpec;
using clustertest::SimCluster;
using membertest::text16;

// ---- the fixture itself ----------------------------------------------------------------------

TEST(ClusterFixture, ThreeLoggersConnectInListOrderWithOneMaster) {
  // The empty second field gives a logger no scripted answers. The fourth field makes number 13
  // the master, so the master checks below can tell a real lookup from one that takes the first
  // member.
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
  clustertest::OfflineCluster cluster(
      {{"21", "4.2.0.901", {{2, "a.qdt"}, {3, "b.qdt"}}}, {"22", "4.2.0.901", {{2, "c.qdt"}}}});
  ASSERT_EQ(cluster.members().size(), 2u);
  EXPECT_EQ(cluster.member(0).getDeviceInfos().mainboardNumber, 21u);
  // The second member was given one file, c.qdt, so its own database has one trace block. A table
  // shared with the first member would show more.
  EXPECT_EQ(cluster.member(1).getRdbWrapper().getTraceBlockTbl().size(), 1u);
  EXPECT_NE(cluster.member(0).getDeviceImage(), nullptr);
  EXPECT_FALSE(cluster.member(0).ensureConnected());
}

// ---- answers joined over the members ---------------------------------------------------------

// A member without requirements leaves an empty field, wherever it stands.
TEST(ClusterInterface, RequiredVersionsAreJoinedInMemberOrder) {
  // In a script, " | " separates the answers to successive requests, and a lone answer is
  // repeated. Number 12 therefore says the same in both calls, while 13 goes from empty to "B=2"
  // and 14 from "C=3" to empty.
  SimCluster cluster({{"12", "request 0x2f ok " + text16("SWClientMin=5.0;Other=1") + "\n"},
                      {"13", "request 0x2f ok " + text16("") + " | ok " + text16("B=2") + "\n"},
                      {"14", "request 0x2f ok " + text16("C=3") + " | ok " + text16("") + "\n"}});
  // Semicolons separate members here, so the one inside number 12's answer comes back as a line
  // break. Number 13's empty field has no address either, which leaves ";;".
  EXPECT_STREQ(cluster.device().getRequiredVersions(), "SWClientMin=5.0\nOther=1|127.0.0.2;;C=3|127.0.0.4");
  EXPECT_STREQ(cluster.device().getRequiredVersions(), "SWClientMin=5.0\nOther=1|127.0.0.2;B=2|127.0.0.3;");
  EXPECT_EQ(cluster.lastError(), "0 ");
}

TEST(ClusterInterface, DiagnosisSignalGoesToTheAddressedMemberOnly) {
  // Number 12 has an answer ready too, so a request sent to the wrong member would show up as
  // "12.5" as well as in the counts below.
  SimCluster cluster({{"12", "request 0x15 ok " + text16("12.5") + "\n"},
                      {"13", "request 0x15 ok " + text16("7") + " | error2 9 no such signal\n"},
                      {"14", ""}});
  QLXDeviceInterface& device = cluster.device();
  EXPECT_STREQ(device.getDiagSignal("Speed|127.0.0.3"), "7");
  // Without "|" or for an unknown address nobody is asked and the last answer stays.
  EXPECT_STREQ(device.getDiagSignal("Speed"), "7");
  EXPECT_STREQ(device.getDiagSignal("Speed|127.0.0.9"), "7");
  // This is only the second request that reaches number 13, so it meets the scripted error. Had
  // either of the two calls before it been sent on, the error would have come earlier.
  EXPECT_EQ(device.getDiagSignal("Speed|127.0.0.3"), nullptr);
  EXPECT_NE(cluster.lastError().find("no such signal"), std::string::npos) << cluster.lastError();
  EXPECT_EQ(cluster.requestCount(0, 0x15), 0u);
  EXPECT_EQ(cluster.requestCount(1, 0x15), 2u);
  EXPECT_EQ(cluster.requestCount(2, 0x15), 0u);
}

TEST(ClusterInterface, AllDiagnosisSignalsTwiceGiveTheSameText) {
  // Number 14 answers twice and then fails, while the other two repeat their single answer. The
  // third call thus has one failing member, and that is enough to turn the whole result into
  // nullptr.
  SimCluster cluster({{"12", "request 0x16 ok " + text16("a=1") + "\n"},
                      {"13", "request 0x16 ok " + text16("b=2") + "\n"},
                      {"14", "request 0x16 ok " + text16("c=3") + " | ok " + text16("c=3") + " | error2 4 busy\n"}});
  // The address stands before the text here, unlike in the required versions, where it follows.
  const std::string expected = "127.0.0.2|a=1;127.0.0.3|b=2;127.0.0.4|c=3";
  EXPECT_EQ(std::string(cluster.device().getAllDiagSignals()), expected);
  EXPECT_EQ(std::string(cluster.device().getAllDiagSignals()), expected);
  EXPECT_EQ(cluster.device().getAllDiagSignals(), nullptr);
  EXPECT_NE(cluster.lastError().find("busy"), std::string::npos) << cluster.lastError();
}

TEST(ClusterInterface, LoggerStatusIsNotSupported) {
  // No member list is given, so the exception cannot depend on a logger or its state.
  QLXDeviceInterface device(nullptr);
  try {
    device.getLoggerStatus();
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Not supported in QLX");
  }
}

// Storage-module loggers have no logging switch and are not asked; a failing member does not
// keep the others from being asked.
TEST(ClusterInterface, DataLoggingSwitchSkipsStorageModuleLoggers) {
  {
    // The last field, 7, is what sets storage-module loggers apart in this test. Both have an
    // answer for 0x02, so the zero counts below mean that no request was sent, not that one went
    // unanswered.
    SimCluster veded({{"12", "request 0x02 ok\n", "4.2.0.901", false, 7}, {"13", "request 0x02 ok\n", "4.2.0.901", false, 7}});
    // Skipped members count as success: the call returns true although it asked nobody.
    EXPECT_TRUE(veded.device().stopDataLogging());
    EXPECT_TRUE(veded.device().startDataLogging());
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(veded.requestCount(i, 0x01), 0u);
      EXPECT_EQ(veded.requestCount(i, 0x02), 0u);
    }
  }
  // The failing member comes first and the skipped one second, so the single request counted at
  // number 14 shows that the loop runs on past both.
  SimCluster mixed({{"12", "request 0x02 error 5 busy\n"},
                    {"13", "request 0x02 ok\n", "4.2.0.901", false, 7},
                    {"14", "request 0x02 ok\n"}});
  EXPECT_FALSE(mixed.device().stopDataLogging());
  EXPECT_NE(mixed.lastError().find("busy"), std::string::npos) << mixed.lastError();
  EXPECT_EQ(mixed.requestCount(0, 0x02), 1u);
  EXPECT_EQ(mixed.requestCount(1, 0x02), 0u);
  EXPECT_EQ(mixed.requestCount(2, 0x02), 1u);
}

TEST(ClusterInterface, MembersAreFoundByNumberAndConnectionDataReplacedByNumberText) {
  SimCluster cluster({{"12", ""}, {"13", ""}, {"14", ""}});
  QLXDeviceInterface& device = cluster.device();
  // Comparing addresses shows that the lookup hands out the list's own member and not a copy.
  EXPECT_EQ(device.getMember(13), &cluster.member(1));
  EXPECT_EQ(device.getMember(99), nullptr);
  EXPECT_EQ(&device.getLoggerInfo(), &cluster.member(0).getLoggerInfo());
  EXPECT_TRUE(device.isConnected());

  // The copy keeps number 14's mainboard number, by which updateDeviceInfos finds its target. Only
  // the name differs, so the other members must keep theirs.
  LoggerConnectionInfo info = cluster.member(2).copyLoggerInfo();
  info.name = "renamed";
  device.updateDeviceInfos(info);
  EXPECT_EQ(cluster.member(2).getLoggerInfo().name, "renamed");
  EXPECT_EQ(cluster.member(0).getLoggerInfo().name, "logger12");

  // One lost member is enough for the cluster to count as disconnected, though 12 and 14 are still
  // connected.
  cluster.member(1).disconnect();
  EXPECT_FALSE(device.isConnected());
}

// ---- allocation tables -----------------------------------------------------------------------

// One file per member named by its number; a member whose logger has no table fails the call
// while the others are still asked.
TEST(ClusterInterface, AllocationTablesOneFilePerMember) {
  SimCluster cluster({{"12", ""}, {"13", ""}, {"14", ""}});
  for (size_t i = 0; i < 3; ++i) {
    LoggerConnectionInfo info = cluster.member(i).copyLoggerInfo();
    info.sfpAddress = info.ipAddress;
    // The port is known only once the logger's SFP side has started, so the member gets its
    // connection data afterwards and before getFAT needs it.
    info.sfpPort = cluster.logger(i).startSfp();
    cluster.member(i).setLoggerInfo(info);
    ASSERT_TRUE(cluster.logger(i).sfp("fat 5:1 6:2"));
  }
  // Only number 13 gets the fault, after all three were given a table. Number 14 comes later in
  // the list, so its file shows that the call went on after the failure.
  ASSERT_TRUE(cluster.logger(1).sfp("fault localerror 1000"));
  const std::string folder = cluster.dir().str() + "/fat/deep";
  EXPECT_FALSE(cluster.device().getFAT(folder));
  EXPECT_TRUE(fs::exists(folder + "/FAT_MB12.dat"));
  EXPECT_FALSE(fs::exists(folder + "/FAT_MB13.dat"));
  EXPECT_TRUE(fs::exists(folder + "/FAT_MB14.dat"));
  EXPECT_GT(fs::file_size(folder + "/FAT_MB14.dat"), 0u);

  // A folder that cannot be made: error 20 and nobody asked.
  testsupport::writeFile(cluster.dir().file("plain"), "x");
  // "plain" is a regular file, so no folder can be created below it. The error text names the path
  // with a closing slash that the caller did not pass.
  EXPECT_FALSE(cluster.device().getFAT(cluster.dir().file("plain") + "/sub"));
  EXPECT_EQ(cluster.lastError(), "20 " + cluster.dir().file("plain") + "/sub/");
}

// ---- offline members -------------------------------------------------------------------------

// Members made from offline data never reach for a logger: what needs one fails with 2.
TEST(ClusterInterface, OfflineClusterNeverConnects) {
  clustertest::OfflineCluster cluster({{"21", "4.2.0.901", {{2, "a.qdt"}}}, {"22", "4.2.0.901", {{2, "c.qdt"}}}});
  QLXDeviceInterface& device = cluster.device();
  std::string text;
  EXPECT_FALSE(device.connect(false));
  EXPECT_FALSE(device.isConnected());
  // Each operation is stored with its name, which the checks print to tell which one failed. The
  // lambdas hold references to the device and cluster above and must not outlive them.
  const struct {
    const char* name;
    std::function<bool()> call;
  } operations[] = {
      {"deleteAllData", [&] { return device.deleteAllData(); }},
      {"deleteData", [&] {
         const DataSpan span{DataSpan::kIdRange, 1, 9, 0};
         return device.deleteData(1, &span);
       }},
      {"deleteSectionsByStartUpIds", [&] {
         const uint64_t id = 1;
         return device.deleteSectionsByStartUpIds(1, &id);
       }},
      {"getConfig", [&] { return device.getConfig(cluster.dir().file("cfg.zip")); }},
      {"shutdownDevice", [&] { return device.shutdownDevice(); }},
      {"stopDataLogging", [&] { return device.stopDataLogging(); }},
      {"getFAT", [&] { return device.getFAT(cluster.dir().file("fat")); }},
      {"validateConnection", [&] { return device.validateConnection(); }},
  };
  for (const auto& op : operations) {
    device.updateDeviceInfos(LoggerConnectionInfo{});  // no member matches: nothing changes
    EXPECT_FALSE(op.call()) << op.name;
    // Returning false is not enough: each operation must also report the missing connection as its
    // own error, and not some later failure such as a file it could not write.
    EXPECT_EQ(device.getLastError(text), QLXDeviceInterface::kErrorNotConnected) << op.name;
  }
  // The refused getConfig must not leave an archive behind, not even an empty one.
  EXPECT_FALSE(fs::exists(cluster.dir().file("cfg.zip")));
}

}  // namespace
}  // namespace ClusterInterfaceTest

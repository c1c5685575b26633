// The cluster device interface's member-wide operations, its shutdown and connection check
// and its configuration archive, against three simulated loggers on 127.0.0.2 to .4.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <set>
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
  EXPECT_EQ(cluster.member(1).getRdbWrapper().getTraceBlockTbl().size(), 1u);
  EXPECT_NE(cluster.member(0).getDeviceImage(), nullptr);
  EXPECT_FALSE(cluster.member(0).ensureConnected());
}

// ---- answers joined over the members ---------------------------------------------------------

// A member without requirements leaves an empty field, wherever it stands.
TEST(ClusterInterface, RequiredVersionsAreJoinedInMemberOrder) {
  SimCluster cluster({{"12", "request 0x2f ok " + text16("SWClientMin=5.0;Other=1") + "\n"},
                      {"13", "request 0x2f ok " + text16("") + " | ok " + text16("B=2") + "\n"},
                      {"14", "request 0x2f ok " + text16("C=3") + " | ok " + text16("") + "\n"}});
  EXPECT_STREQ(cluster.device().getRequiredVersions(), "SWClientMin=5.0\nOther=1|127.0.0.2;;C=3|127.0.0.4");
  EXPECT_STREQ(cluster.device().getRequiredVersions(), "SWClientMin=5.0\nOther=1|127.0.0.2;B=2|127.0.0.3;");
  EXPECT_EQ(cluster.lastError(), "0 ");
}

TEST(ClusterInterface, DiagnosisSignalGoesToTheAddressedMemberOnly) {
  SimCluster cluster({{"12", "request 0x15 ok " + text16("12.5") + "\n"},
                      {"13", "request 0x15 ok " + text16("7") + " | error2 9 no such signal\n"},
                      {"14", ""}});
  QLXDeviceInterface& device = cluster.device();
  EXPECT_STREQ(device.getDiagSignal("Speed|127.0.0.3"), "7");
  // Without "|" or for an unknown address nobody is asked and the last answer stays.
  EXPECT_STREQ(device.getDiagSignal("Speed"), "7");
  EXPECT_STREQ(device.getDiagSignal("Speed|127.0.0.9"), "7");
  EXPECT_EQ(device.getDiagSignal("Speed|127.0.0.3"), nullptr);
  EXPECT_NE(cluster.lastError().find("no such signal"), std::string::npos) << cluster.lastError();
  EXPECT_EQ(cluster.requestCount(0, 0x15), 0u);
  EXPECT_EQ(cluster.requestCount(1, 0x15), 2u);
  EXPECT_EQ(cluster.requestCount(2, 0x15), 0u);
}

TEST(ClusterInterface, AllDiagnosisSignalsTwiceGiveTheSameText) {
  SimCluster cluster({{"12", "request 0x16 ok " + text16("a=1") + "\n"},
                      {"13", "request 0x16 ok " + text16("b=2") + "\n"},
                      {"14", "request 0x16 ok " + text16("c=3") + " | ok " + text16("c=3") + " | error2 4 busy\n"}});
  const std::string expected = "127.0.0.2|a=1;127.0.0.3|b=2;127.0.0.4|c=3";
  EXPECT_EQ(std::string(cluster.device().getAllDiagSignals()), expected);
  EXPECT_EQ(std::string(cluster.device().getAllDiagSignals()), expected);
  EXPECT_EQ(cluster.device().getAllDiagSignals(), nullptr);
  EXPECT_NE(cluster.lastError().find("busy"), std::string::npos) << cluster.lastError();
}

TEST(ClusterInterface, AllocationTablesNeedAFolder) {
  QLXDeviceInterface device(nullptr);
  EXPECT_FALSE(device.getFAT(""));
  std::string text;
  EXPECT_EQ(device.getLastError(text), QLXDeviceInterface::kErrorPathMissing);
}

TEST(ClusterInterface, LoggerStatusIsNotSupported) {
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
    SimCluster veded({{"12", "request 0x02 ok\n", "4.2.0.901", false, 7}, {"13", "request 0x02 ok\n", "4.2.0.901", false, 7}});
    EXPECT_TRUE(veded.device().stopDataLogging());
    EXPECT_TRUE(veded.device().startDataLogging());
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(veded.requestCount(i, 0x01), 0u);
      EXPECT_EQ(veded.requestCount(i, 0x02), 0u);
    }
  }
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
  EXPECT_EQ(device.getMember(13), &cluster.member(1));
  EXPECT_EQ(device.getMember(99), nullptr);
  EXPECT_EQ(&device.getLoggerInfo(), &cluster.member(0).getLoggerInfo());
  EXPECT_TRUE(device.isConnected());

  LoggerConnectionInfo info = cluster.member(2).copyLoggerInfo();
  info.name = "renamed";
  device.updateDeviceInfos(info);
  EXPECT_EQ(cluster.member(2).getLoggerInfo().name, "renamed");
  EXPECT_EQ(cluster.member(0).getLoggerInfo().name, "logger12");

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
    info.sfpPort = cluster.logger(i).startSfp();
    cluster.member(i).setLoggerInfo(info);
    ASSERT_TRUE(cluster.logger(i).sfp("fat 5:1 6:2"));
  }
  ASSERT_TRUE(cluster.logger(1).sfp("fault localerror 1000"));
  const std::string folder = cluster.dir().str() + "/fat/deep";
  EXPECT_FALSE(cluster.device().getFAT(folder));
  EXPECT_TRUE(fs::exists(folder + "/FAT_MB12.dat"));
  EXPECT_FALSE(fs::exists(folder + "/FAT_MB13.dat"));
  EXPECT_TRUE(fs::exists(folder + "/FAT_MB14.dat"));
  EXPECT_GT(fs::file_size(folder + "/FAT_MB14.dat"), 0u);

  // A folder that cannot be made: error 20 and nobody asked.
  testsupport::writeFile(cluster.dir().file("plain"), "x");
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
    EXPECT_EQ(device.getLastError(text), QLXDeviceInterface::kErrorNotConnected) << op.name;
  }
  EXPECT_FALSE(fs::exists(cluster.dir().file("cfg.zip")));
}

// ---- shutdown ----------------------------------------------------------------------------------

// Whether the logger has received a shutdown request (the records arrive on their own path;
// while its member is connected a status request goes last, so everything before it is in).
size_t shutdownRequests(SimCluster& cluster, size_t i) { return cluster.requestCount(i, 0x31); }

// Each non-master logger holds its answer until the test releases it. Both get their request
// before either has answered, so they run side by side; the master is asked only after both
// have accepted.
TEST(ClusterShutdown, NonMastersInParallelThenTheMaster) {
  SimCluster cluster({{"12", "request 0x31 silent\n"},
                      {"13", "request 0x31 ok\n", "4.2.0.901", true},
                      {"14", "request 0x31 silent\n"}});
  auto shutdown = std::async(std::launch::async, [&] { return cluster.device().shutdownDevice(); });
  ASSERT_EQ(loggertest::requestsFor(cluster.logger(0), 0x31).size(), 1u);
  ASSERT_EQ(loggertest::requestsFor(cluster.logger(2), 0x31).size(), 1u);
  // The master's request can only follow both answers, which have not been sent yet.
  const auto masterRequests = simlogger::requestsOf(cluster.logger(1).records());
  EXPECT_TRUE(std::none_of(masterRequests.begin(), masterRequests.end(),
                           [](const simlogger::ReceivedRecord& r) { return r.protocolId() == 0x31; }));
  ASSERT_TRUE(cluster.logger(0).command("send answer 0x31 ok"));
  ASSERT_TRUE(cluster.logger(2).command("send answer 0x31 ok"));
  EXPECT_TRUE(shutdown.get());
  EXPECT_EQ(shutdownRequests(cluster, 1), 1u);
}

// A refusing non-master keeps the master on: it is never asked.
TEST(ClusterShutdown, RefusalKeepsTheMasterOn) {
  SimCluster cluster({{"12", "request 0x31 ok\n", "4.2.0.901", true},
                      {"13", "request 0x31 error 7 refused here\n"},
                      {"14", "request 0x31 ok\n"}});
  EXPECT_FALSE(cluster.device().shutdownDevice());
  EXPECT_NE(cluster.lastError().find("refused here"), std::string::npos) << cluster.lastError();
  EXPECT_EQ(shutdownRequests(cluster, 0), 0u);
  EXPECT_EQ(shutdownRequests(cluster, 1), 1u);
  EXPECT_EQ(shutdownRequests(cluster, 2), 1u);
}

// Without a master every logger is asked at once: all three requests arrive before any answer.
TEST(ClusterShutdown, WithoutMasterAllAtOnce) {
  SimCluster cluster({{"12", "request 0x31 silent\n"}, {"13", "request 0x31 silent\n"}, {"14", "request 0x31 silent\n"}});
  auto shutdown = std::async(std::launch::async, [&] { return cluster.device().shutdownDevice(); });
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(loggertest::requestsFor(cluster.logger(i), 0x31).size(), 1u) << i;
  for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(cluster.logger(i).command("send answer 0x31 ok"));
  EXPECT_TRUE(shutdown.get());
}

// ---- connection check ------------------------------------------------------------------------

// The reason is that of the first member in list order whose link is down.
TEST(ClusterConnection, ReasonOfTheFirstMemberDown) {
  struct Case {
    const char* name;
    size_t busDown;
    size_t ftpDown;
    const char* reason;
  };
  const Case cases[] = {
      {"bus down first", 0, 1, "No QDP-Bus connection."},
      {"FTP down first", 1, 0, "No FTP connection."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimCluster cluster({{"12", ""}, {"13", ""}, {"14", ""}});
    EXPECT_TRUE(cluster.device().validateConnection());
    cluster.member(c.busDown).disconnect();
    cluster.member(c.ftpDown).disconnect();
    ASSERT_TRUE(cluster.logger(c.busDown).command("restart never"));
    cluster.sim(c.ftpDown).ftp().setDown(testsupport::FtpDown::Close);
    EXPECT_FALSE(cluster.device().validateConnection());
    EXPECT_EQ(cluster.lastError(), std::string("2 ") + c.reason);
  }
}

// ---- configuration archive -------------------------------------------------------------------

std::string pythonTool(const std::string& args) {
  const char* root = std::getenv("KRNX_SOURCE_DIR");
  return "'" + std::string(root ? root : ".") + "/tests/support/offlinezip.py' " + args;
}

// "name<TAB>size" per entry, after every entry's checksum was tested by Python's zipfile.
std::string zipListing(const testsupport::TempDir& dir, const std::string& zip) {
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, pythonTool("check '" + zip + "'"), &output), 0) << output;
  return output;
}

std::string zipEntry(const testsupport::TempDir& dir, const std::string& zip, const std::string& entry) {
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, pythonTool("read '" + zip + "' '" + entry + "'"), &output), 0);
  return output;
}

// The rules of a logger that serves its configuration zip (with the schema version given).
std::string configRules(const testsupport::TempDir& dir, const std::string& number, const std::string& xsd) {
  const std::string zip = membertest::makeZip(
      dir, dir.file("served_" + number + ".zip"),
      {"FirmwareConfiguration.xml:=<?xml version=\"1.0\"?>\n<qdng:Configuration xmlns:qdng=\"urn:x\"><XSDVersion>" +
           xsd + "</XSDVersion></qdng:Configuration>\n",
       "bus/CAN/Channels.xml:=<channels " + number + "/>"});
  return "request 0x0b prepare 1 /tmp/config.zip from " + zip + "\n";
}

// QLXConfig.txt first, then one member archive per member in list order (not sorted by number),
// each a complete archive of that logger's configuration; ".ZIP" is kept, other targets get
// ".zip"; missing parents are made.
TEST(ClusterConfig, ArchiveHoldsTheMemberArchivesInListOrder) {
  testsupport::TempDir fixtures;
  SimCluster cluster({{"123", configRules(fixtures, "123", "3.1.0")}, {"99", configRules(fixtures, "99", "3.2.1")}});
  const struct {
    const char* label;
    std::string target;
    std::string written;
  } cases[] = {
      {"extension added, parents made", cluster.dir().file("out/deep/cfg"), cluster.dir().file("out/deep/cfg.zip")},
      {"capital extension kept", cluster.dir().file("second.ZIP"), cluster.dir().file("second.ZIP")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(cluster.device().getConfig(c.target)) << cluster.lastError();
    const std::string listing = zipListing(fixtures, c.written);
    std::vector<std::string> names;
    for (size_t at = 0; at < listing.size();) {
      const size_t end = listing.find('\n', at);
      const std::string line = listing.substr(at, end - at);
      names.push_back(line.substr(0, line.find('\t')));
      at = end == std::string::npos ? listing.size() : end + 1;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"QLXConfig.txt", "DU2Zuz_MBNR_123.zip", "DU2Zuz_MBNR_99.zip"}));
    EXPECT_EQ(zipEntry(fixtures, c.written, "QLXConfig.txt"), "XSDVersion=3.2.1\n");
    EXPECT_EQ(testsupport::runCommand("unzip -tq '" + c.written + "' >/dev/null 2>&1"), 0);

    for (const char* number : {"123", "99"}) {
      const std::string inner = fixtures.file(std::string("inner_") + number + ".zip");
      testsupport::writeFile(inner, zipEntry(fixtures, c.written, std::string("DU2Zuz_MBNR_") + number + ".zip"));
      EXPECT_EQ(zipEntry(fixtures, inner, "etc/Channels.xml"), std::string("<channels ") + number + "/>");
      EXPECT_NE(zipEntry(fixtures, inner, "abstract.txt").find("type=config"), std::string::npos);
    }
  }
}

// The first member's archive cannot be made: the second is not asked and no target exists.
TEST(ClusterConfig, FailingMemberLeavesNoTarget) {
  testsupport::TempDir fixtures;
  SimCluster cluster({{"12", "request 0x0b error 3 no configuration\n"}, {"13", configRules(fixtures, "13", "3.2.1")}});
  EXPECT_FALSE(cluster.device().getConfig(cluster.dir().file("cfg.zip")));
  EXPECT_NE(cluster.lastError().find("no configuration"), std::string::npos) << cluster.lastError();
  EXPECT_FALSE(fs::exists(cluster.dir().file("cfg.zip")));
  EXPECT_EQ(cluster.requestCount(1, 0x0b), 0u);
}

// A target that cannot be written: false with 23, and nothing left beside it.
TEST(ClusterConfig, UnwritableTargetIsReported) {
  testsupport::TempDir fixtures;
  SimCluster cluster({{"12", configRules(fixtures, "12", "3.2.1")}, {"13", configRules(fixtures, "13", "3.2.1")}});
  const std::string out = cluster.dir().file("out");
  fs::create_directories(out + "/taken.zip/inside");
  testsupport::writeFile(out + "/plain", "x");
  for (const std::string& target : {out + "/plain/cfg.zip", out + "/taken.zip"}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(cluster.device().getConfig(target));
    EXPECT_EQ(cluster.lastError(), "23 " + target);
    EXPECT_EQ(testsupport::treeOf(out), (std::set<std::string>{"plain", "taken.zip", "taken.zip/inside"}));
  }
}

}  // namespace
}  // namespace ClusterInterfaceTest

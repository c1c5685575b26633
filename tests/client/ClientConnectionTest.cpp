// The client's loggers: set-up of one logger, a cluster of three or an offline data set,
// connection and disconnection against the simulated loggers, keep-alive pings, the SFP
// addresses and the file-transfer connection states.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "client/base/ClientLanguage.h"
#include "device/DeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "device/base/UDPMessageThread.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/QLXTbl.h"
#include "support/LogCapture.h"

namespace ClientConnectionTest {
namespace {

namespace fs = std::filesystem;
using clienttest::ClientHandle;
using clienttest::Host;
using clienttest::lastError;
using clienttest::LoggerRecord;

// The two readers below look straight into the client's session, which these tests need because
// the public functions do not tell how the members are named or which kind of device drives them.
// Both follow pointers that a set-up fills: members() is null until setDevice(), a cluster or
// offline data has been given, so call them only after one of these.
class ClientConnection : public clienttest::ClientTest {
 protected:
  // Walks the member list in its own order, which is the order of the records handed over, so a
  // test can compare the result with a plain vector. The list is dereferenced unchecked.
  static std::vector<std::string> memberSubNames(ClientHandle& client) {
    std::vector<std::string> names;
    for (const auto& member : *client->session().members()) names.push_back(member->getLogSubName());
    return names;
  }
  static int32_t deviceKind(ClientHandle& client) { return client->session().deviceInterface()->getInterfaceType(); }
};

using clienttest::unreachable;

// ---- one logger --------------------------------------------------------------------------

TEST_F(ClientConnection, OneLoggerConnectsAndDisconnectsAsTheSimulatorSees) {
  // The number 26 appears in the simulator's script and again in the record below; the deletion
  // progress checked later is keyed by it as a number, not as text.
  simlogger::SimLoggerWithFtp sim(membertest::loggerScript("26", "mb SN=26;System SW=4.2.0.901"));
  ClientHandle client;
  const LoggerRecord logger = clienttest::recordOf(sim, "127.0.0.1", "bench", "26");
  client.client().setDevice(&logger.plain);
  EXPECT_EQ(client.client().isConnected(), 0);
  EXPECT_EQ(deviceKind(client), DeviceInterface::kSingleLogger);

  ASSERT_EQ(client.functions().connectLoggerKA(0), 1) << lastError(client.client());
  EXPECT_TRUE(sim.logger().waitForConnections(1));
  EXPECT_EQ(client.client().isConnected(), 1);
  EXPECT_TRUE(client->checkConnection());
  // The member's number is ready for the deletion progress.
  const auto progress = client->session().listeners().memberProgress();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress.begin()->first, 26u);

  client.client().disconnectLogger();
  EXPECT_EQ(client.client().isConnected(), 0);
  // The simulator notes the closed connection in its own time, so the test waits for a line
  // starting with "CLOSED " instead of looking once right after disconnectLogger() returns.
  EXPECT_TRUE(sim.logger().waitForLine([](const std::string& line) { return line.rfind("CLOSED ", 0) == 0; }));
}

TEST_F(ClientConnection, LoggerThatCannotBeReachedLeavesItsReason) {
  ClientHandle client;
  const LoggerRecord logger = unreachable("5");
  client.client().setDevice(&logger.plain);
  EXPECT_EQ(client.client().connectLogger(), 0);
  // Reading the last error clears it. The connect failure (code 3) is therefore taken out here,
  // before checkConnection() leaves its own error 2; in the other order the reason for the failed
  // connect would be lost.
  const ErrorInfo error = client.client().getLastError();
  EXPECT_EQ(error.code, 3);
  EXPECT_FALSE(client->checkConnection());
  EXPECT_EQ(lastError(client.client()), "2 Logger not connected");
}

TEST_F(ClientConnection, OperationsBeforeAnySetUpFailClearly) {
  ClientHandle client;
  EXPECT_EQ(client.client().connectLogger(), 0);
  EXPECT_EQ(client.client().getLastError().code, 29);
  EXPECT_EQ(client.client().isConnected(), 0);
  // With no members there is nothing to disconnect or interrupt, and both calls must simply
  // return. Neither result can be checked directly, so reaching the next expectation is the test.
  client.client().disconnectLogger();
  client.functions().interruptInit();
  EXPECT_FALSE(client->checkConnection());
  EXPECT_EQ(lastError(client.client()), "2 Logger not connected");
  // Null set-ups are ignored rather than stored: after both of them, and after a count of 2
  // without records (error 47), the member list is still null as at the start.
  client.client().setDevice(nullptr);
  client.client().setQLXCluster(nullptr);
  EXPECT_EQ(client.client().connectLoggers(2, nullptr), 0);
  EXPECT_EQ(client.client().getLastError().code, 47);
  EXPECT_EQ(client->session().members(), nullptr);
}

// ---- log name and the kind of device -----------------------------------------------------

TEST_F(ClientConnection, ClusterSuffixOfTheLogNameComesAndGoesWithTheSetUp) {
  // The log name starts with the suffix twice to show that each set-up changes it by one step at
  // most. setDevice() takes one suffix off (A_QLX_QLX to A_QLX), a cluster leaves a name that
  // already ends in it alone (A_QLX), the next setDevice() gives A, and the next cluster puts it
  // back (A_QLX). The instance name "Named" stays out of all this.
  ClientHandle client("Named", "A_QLX_QLX", "sub");
  const LoggerRecord one = unreachable("1");
  client.client().setDevice(&one.plain);
  EXPECT_EQ(client->session().logIdentity().getLogInstanceName(), "A_QLX");
  EXPECT_STREQ(client.client().getInstanceName(), "Named");

  // A cluster of one still carries the suffix but is driven as a single logger.
  const QLXClusterList single{1, &one.plain};
  client.client().setQLXCluster(&single);
  EXPECT_EQ(client->session().logIdentity().getLogInstanceName(), "A_QLX");
  EXPECT_EQ(deviceKind(client), DeviceInterface::kSingleLogger);
  // A member's sub name is the client's sub name, a blank, then address and port. The unreachable
  // record has an empty address, hence nothing between the blank and the colon.
  EXPECT_EQ(memberSubNames(client), (std::vector<std::string>{"sub :20010"}));

  client.client().setDevice(&one.plain);
  EXPECT_EQ(client->session().logIdentity().getLogInstanceName(), "A");
  const QLXClusterList again{1, &one.plain};
  client.client().setQLXCluster(&again);
  EXPECT_EQ(client->session().logIdentity().getLogInstanceName(), "A_QLX");
  EXPECT_STREQ(client.client().getInstanceName(), "Named");
}

TEST_F(ClientConnection, ConnectLoggersTakesTheFirstRecordOrTheLowByteOfTheCount) {
  std::vector<LoggerRecord> records;
  // 300 records are needed because the largest count below is passed on in full; numbering them
  // from 1000 lets the test recognise the first one among the members.
  for (int i = 0; i < 300; ++i) records.push_back(unreachable(std::to_string(1000 + i)));
  std::vector<OnlineLoggerInfo> plain;
  for (const LoggerRecord& r : records) plain.push_back(r.plain);
  // The count is cut to one byte: 300 is 256 + 44, so 44 members come out. A count of 0 does not
  // mean an empty cluster but takes the first record as a single logger, the same as 1.
  const struct {
    int32_t count;
    size_t members;
    int32_t kind;
  } cases[] = {{0, 1, DeviceInterface::kSingleLogger},
               {1, 1, DeviceInterface::kSingleLogger},
               {3, 3, DeviceInterface::kCluster},
               {300, 44, DeviceInterface::kCluster}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    ClientHandle client;
    // The connect itself fails because the records are unreachable, yet the members it set up stay
    // in the session, and they are what is examined here.
    EXPECT_EQ(client.client().connectLoggers(c.count, plain.data()), 0);
    ASSERT_NE(client->session().members(), nullptr);
    EXPECT_EQ(client->session().members()->size(), c.members);
    EXPECT_EQ(deviceKind(client), c.kind);
    EXPECT_EQ(client->session().members()->first()->getLoggerInfo().mainboardNumber, "1000");
  }
}

// ---- a cluster of three ------------------------------------------------------------------

TEST_F(ClientConnection, ClusterOfThreeConnectsEveryLoggerAndNamesItsMembers) {
  clienttest::SimLoggers loggers(clienttest::threeSpecs());
  ClientHandle client("", "L", "S");
  std::vector<OnlineLoggerInfo> plain = loggers.plain();
  const QLXClusterList cluster{3, plain.data()};
  client.client().setQLXCluster(&cluster);
  EXPECT_EQ(deviceKind(client), DeviceInterface::kCluster);
  EXPECT_EQ(client->session().logIdentity().getLogInstanceName(), "L_QLX");
  // The expected names are built from the simulators' records, not written out, so that the test
  // follows whatever addresses and ports these were started with.
  std::vector<std::string> expected;
  for (size_t i = 0; i < loggers.size(); ++i)
    expected.push_back("S " + loggers.record(i).info.ipAddress + ":" + std::to_string(loggers.record(i).info.tcpPort));
  EXPECT_EQ(memberSubNames(client), expected);

  ASSERT_EQ(client.functions().connectLoggerKA(0), 1) << lastError(client.client());
  for (size_t i = 0; i < loggers.size(); ++i) EXPECT_TRUE(loggers.logger(i).waitForConnections(1)) << i;
  EXPECT_EQ(client.client().isConnected(), 1);
  std::vector<uint32_t> numbers;
  for (const auto& [number, state] : client->session().listeners().memberProgress()) numbers.push_back(number);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{101, 102, 103}));

  client.client().disconnectLogger();
  EXPECT_EQ(client.client().isConnected(), 0);
}

TEST_F(ClientConnection, ClusterWithOneSilentLoggerFailsButKeepsTheOthersConnected) {
  clienttest::SimLoggers loggers({clustertest::LoggerSpec{"101", ""}, clustertest::LoggerSpec{"102", ""}});
  std::vector<OnlineLoggerInfo> plain = loggers.plain();
  // The silent logger is added last so that members 0 and 1 are the two running ones, which the
  // iterators at the end rely on.
  const LoggerRecord silent = unreachable("103");
  plain.push_back(silent.plain);
  ClientHandle client;
  EXPECT_EQ(client.client().connectLoggers(3, plain.data()), 0);
  EXPECT_NE(client.client().getLastError().code, 0);
  // The client counts as connected only when the whole cluster is, although two members hold their
  // connections. A failed connect of a cluster thus does not mean that no logger is connected.
  EXPECT_EQ(client.client().isConnected(), 0);
  const auto& members = *client->session().members();
  EXPECT_TRUE(std::next(members.begin(), 0)->get()->isConnected());
  EXPECT_TRUE(std::next(members.begin(), 1)->get()->isConnected());
}

TEST_F(ClientConnection, NewConnectionDataReachOnlyTheMemberWithThatNumber) {
  ClientHandle client;
  std::vector<LoggerRecord> records{unreachable("7"), unreachable("8")};
  std::vector<OnlineLoggerInfo> plain{records[0].plain, records[1].plain};
  const QLXClusterList cluster{2, plain.data()};
  client.client().setQLXCluster(&cluster);
  // A copy of the second record with only the address changed: its mainboard number 8 is what
  // picks the member. Member 7 keeps its empty address, which shows that the update is not spread
  // over the cluster.
  LoggerConnectionInfo changed = records[1].info;
  changed.ipAddress = "127.0.0.99";
  const LoggerRecord update(changed);
  client.functions().updateDeviceInfos(update.plain);
  const auto& members = *client->session().members();
  EXPECT_EQ(std::next(members.begin(), 0)->get()->getLoggerInfo().ipAddress, "");
  EXPECT_EQ(std::next(members.begin(), 1)->get()->getLoggerInfo().ipAddress, "127.0.0.99");
}

// ---- offline data sets -------------------------------------------------------------------

// A cluster database with one row per mainboard number.
void writeClusterRdb(const std::string& path, const std::vector<int32_t>& numbers) {
  QLXTbl table;
  for (int32_t n : numbers) {
    QLXTblEntry row;
    row.Mainboardnumber = n;
    row.Name = "logger" + std::to_string(n);
    table.push_back(row);
  }
  RdbEventTbl events(1);
  events[0].DataBaseEntryId = 1;
  events[0].Type = EVENT_STARTUP;
  QLXRdbWrapper writer(nullptr);
  writer.setTables(RdbTraceBlockTbl{}, events, RdbTraceSummaryTbl{}, table);
  fs::create_directories(fs::path(path).parent_path());
  // ASSERT_TRUE leaves only this helper, not the test that called it; the failure is recorded, but
  // the caller goes on with a missing database. It also requires the helper to return void.
  ASSERT_TRUE(writer.writeRdbFile(path, "1.4.0"));
}

TEST_F(ClientConnection, OfflineDataSetNamesAsManyMembersAsItHoldsLoggers) {
  const std::string root = dir.str() + "/sets/";
  // Single logger's set; a cluster's set that also carries bug-report files; a cluster bug
  // report of three member archives; a folder of nothing in particular; a zip of a cluster set.
  membertest::makeRdb(root + "single/rdb/rdb.sqlite", 1, {{2, "b2.qdt"}}, 3);
  // Three rows give three members even though a bug-report file is put beside the database next:
  // where a set has both, the database decides the count.
  writeClusterRdb(root + "cluster/rdb/rdb.sqlite", {11, 12, 13});
  testsupport::writeFile(root + "cluster/bugReportQLX2.txt", "x");
  testsupport::writeFile(root + "report/bugReportQLX2.txt", "x");
  for (const char* member : {"m1.zip", "m2.zip", "m3.zip"}) testsupport::writeFile(root + "report/" + member, "zip");
  testsupport::writeFile(root + "other/readme.txt", "x");
  // The marker file alone, without any member archive, does not make a cluster; the set falls back
  // to one member.
  testsupport::writeFile(root + "empty report/bugReportQLX2.txt", "x");
  writeClusterRdb(root + "zipped/rdb/rdb.sqlite", {21, 22});
  const std::string zip = membertest::makeZip(dir, root + "cluster.zip",
                                              {"rdb/rdb.sqlite=" + root + "zipped/rdb/rdb.sqlite", "etc/a.txt:=a"});
  // One member is the fallback whenever nothing can be counted, and that includes a path that does
  // not exist: setOfflineData() still returns 1 for it. The zip gives 2 because the database
  // inside it has rows for 21 and 22.
  const struct {
    std::string path;
    size_t members;
  } cases[] = {{root + "single", 1}, {root + "cluster", 3},        {root + "report", 3},
               {root + "other", 1},  {root + "empty report", 1},  {root + "missing", 1},
               {zip, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ClientHandle client;
    EXPECT_EQ(client.client().setOfflineData(c.path.c_str()), 1);
    ASSERT_NE(client->session().members(), nullptr);
    EXPECT_EQ(client->session().members()->size(), c.members);
    EXPECT_EQ(deviceKind(client), c.members >= 2 ? DeviceInterface::kCluster : DeviceInterface::kSingleLogger);
    EXPECT_STREQ(client->session().deviceInterface()->getOfflineDataPath(), c.path.c_str());
    for (const auto& member : *client->session().members()) EXPECT_TRUE(member->isOfflineOnly());
    // Members of offline data never connect.
    EXPECT_EQ(client.client().connectLogger(), 0);
  }
  // The database copied out of the zip to count its members is not left behind.
  for (const auto& entry : fs::recursive_directory_iterator(dir.str() + "/lib/"))
    EXPECT_EQ(entry.path().extension(), "") << entry.path();
}

// ---- keep-alive --------------------------------------------------------------------------

TEST_F(ClientConnection, KeepAlivePingsNameTheUserOncePerSecondUntilStopped) {
  simlogger::SimLoggerProcess sim;
  ASSERT_TRUE(sim.command("udp keepalive"));
  uint16_t port = 0;
  // The simulator prints the UDP port it opened. The prefix "UDPPORT keepalive " is 18 characters
  // long, so the number starts at position 18; port stays 0 if no such line came, which the next
  // check catches.
  for (const std::string& line : sim.lines())
    if (line.rfind("UDPPORT keepalive ", 0) == 0) port = static_cast<uint16_t>(std::stoul(line.substr(18)));
  ASSERT_NE(port, 0);
  // The port is static, shared by all clients of the process, and is set before the first ping is
  // started. It is put back to 0 at the end so that later clients do not inherit this simulator's
  // port.
  KRNXClient::setKeepAlivePort(port);
  ClientHandle client;
  client.client().keepLoggerAlive("127.0.0.1");
  // Asking twice for the same address must not start a second sender, so one stop call further
  // down is enough to end the pings.
  client.client().keepLoggerAlive("127.0.0.1");
  EXPECT_EQ(client->keepAliveSenderCount(), 1u);
  const auto pings = sim.waitForLinesStartingWith("KEEPALIVE ", 1);
  ASSERT_EQ(pings.size(), 1u);
  // The ping's content depends on the user running the test, so the expected bytes are computed.
  // They are searched for as hex within the simulator's line, which begins with its own prefix.
  const std::vector<uint8_t> expected = UDPMessageThread::pingBytes(UDPMessageThread::currentUserName());
  EXPECT_NE(pings[0].find(simlogger::toHex(expected.data(), expected.size())), std::string::npos) << pings[0];

  client.client().stopKeepLoggerAlive("10.1.1.1");  // never kept alive: nothing happens
  EXPECT_EQ(client->keepAliveSenderCount(), 1u);
  client.client().stopKeepLoggerAlive("127.0.0.1");
  EXPECT_EQ(client->keepAliveSenderCount(), 0u);
  client.client().keepLoggerAlive(nullptr);
  EXPECT_EQ(client->keepAliveSenderCount(), 0u);
  KRNXClient::setKeepAlivePort(0);
}

// ---- SFP addresses -----------------------------------------------------------------------

TEST_F(ClientConnection, MissingSfpAddressesAreCompletedFromDiscoveryOrTheLoggerOrReported) {
  // 101 has its address; discovery knows 102's; 103 tells its own when asked; discovery knows
  // 104 but without an address.
  std::vector<clustertest::LoggerSpec> specs = clienttest::threeSpecs();
  specs[2].extraRules = "request 0xa5 ok 0002" + membertest::text16("10.1.0.3") + membertest::text16("192.168.7.3") + "\n";
  specs.push_back(clustertest::LoggerSpec{"104", ""});
  clienttest::SimLoggers loggers(specs);
  std::vector<OnlineLoggerInfo> plain = loggers.plain();
  LoggerConnectionInfo first = loggers.record(0).info;
  first.sfpAddress = "10.1.0.31";
  const LoggerRecord withSfp(first);
  plain[0] = withSfp.plain;
  LoggerConnectionInfo known = loggers.record(1).info;
  known.name = "found";
  known.sfpAddress = "10.1.0.32";
  LoggerConnectionInfo knownWithout = loggers.record(3).info;
  knownWithout.name = "found without";
  const membertest::DiscoveryTable table({{"127.0.0.3", known}, {"127.0.0.5", knownWithout}});

  ClientHandle client;
  ASSERT_EQ(client.client().connectLoggers(4, plain.data()), 1) << lastError(client.client());
  // An empty list of numbers has nothing to complete: it succeeds and leaves no error, even though
  // three of the members still lack their address.
  EXPECT_TRUE(client->requestMissingSFPIps({}));
  EXPECT_EQ(client.client().getLastError().code, 0);
  EXPECT_FALSE(client->requestMissingSFPIps({101, 102, 103, 104, 105}));
  std::vector<std::string> addresses;
  for (const auto& member : *client->session().members()) addresses.push_back(member->getLoggerInfo().sfpAddress);
  EXPECT_EQ(addresses, (std::vector<std::string>{"10.1.0.31", "10.1.0.32", "192.168.7.3", ""}));
  // Discovery's entry brings more than the address: the member takes over its name as well.
  EXPECT_EQ(std::next(client->session().members()->begin(), 1)->get()->getLoggerInfo().name, "found");
  EXPECT_EQ(lastError(client.client()), "98 Missing SFP IP address\nSFP-IP missed for device with standard IP 127.0.0.5");
  // Only the logger that discovery did not know was asked.
  EXPECT_EQ(loggertest::requestsFor(loggers.logger(2), 0xa5).size(), 1u);
  for (size_t i : {0u, 1u, 3u}) {
    for (const auto& r : loggers.logger(i).records()) EXPECT_FALSE(r.isRequest() && r.protocolId() == 0xa5) << i;
  }
}

// ---- file-transfer connection states -----------------------------------------------------

TEST_F(ClientConnection, BrokenAndRestoredTransfersAreAnnouncedOncePerChange) {
  ClientHandle client;
  Host host(*client);
  LoggerConnectionInfo info = unreachable("41").info;
  info.ipAddress = "127.0.0.41";
  info.ftpPort = 2121;
  info.name = "bench";
  const LoggerRecord logger(info);
  client.client().setDevice(&logger.plain);

  // The status texts are raised outside the states' lock: a listener may ask the client.
  std::vector<bool> stableInside;
  host.listener.during = [&](const std::string& operation) {
    if (operation == "onStatusText") stableInside.push_back(client->allTransfersStable());
  };
  // A stable report before any break says nothing.
  client->onFileTransferConnectionStable("127.0.0.41:2121");
  EXPECT_TRUE(host.heard("onStatusText").empty());

  EXPECT_TRUE(client->onFileTransferConnectionBroken("127.0.0.41:2121"));
  EXPECT_FALSE(client->allTransfersStable());
  // Breaking again while already broken changes no state, so no second status text follows, but
  // the host is still asked whether to go on waiting.
  EXPECT_TRUE(client->onFileTransferConnectionBroken("127.0.0.41:2121"));
  // An address of no member is an entry of its own, without a name.
  EXPECT_TRUE(client->onFileTransferConnectionBroken("10.0.0.1"));
  client->onFileTransferConnectionStable("127.0.0.41:2121");
  EXPECT_FALSE(client->allTransfersStable());
  client->onFileTransferConnectionStable("10.0.0.1");
  EXPECT_TRUE(client->allTransfersStable());
  EXPECT_EQ(host.heard("onStatusText"),
            (std::vector<std::string>{"onStatusText bench: Disconnected - wait for reconnect...",
                                      "onStatusText Disconnected - wait for reconnect...",
                                      "onStatusText bench: Reconnected", "onStatusText Reconnected"}));
  EXPECT_EQ(stableInside, (std::vector<bool>{false, false, false, true}));
  // Every broken report asks whether to keep waiting.
  EXPECT_EQ(host.heard("onDownloadProgress").size(), 3u);

  // A listener that cancels ends the waiting; the German texts when German is chosen.
  host.answer("onDownloadProgress", "0");
  // The language is global, so it is switched for this one call only. The result is held in a
  // variable and English restored before anything is checked.
  ClientLanguage::setLanguageID(ClientLanguage::kGerman);
  const bool goOn = client->onFileTransferConnectionBroken("127.0.0.41:2121");
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  EXPECT_FALSE(goOn);
  EXPECT_TRUE(client->isDownloadCancelled());
  // The German wording is not spelled out: it is enough that the text still starts with the
  // member's name and differs from the English one.
  EXPECT_EQ(host.heard("onStatusText").back().rfind("onStatusText bench: ", 0), 0u);
  EXPECT_NE(host.heard("onStatusText").back(), "onStatusText bench: Disconnected - wait for reconnect...");
}

TEST_F(ClientConnection, InterruptReachesEveryMemberWithoutTheClientLock) {
  ClientHandle client;
  std::vector<LoggerRecord> records{unreachable("1"), unreachable("2")};
  std::vector<OnlineLoggerInfo> plain{records[0].plain, records[1].plain};
  const QLXClusterList cluster{2, plain.data()};
  client.client().setQLXCluster(&cluster);
  const ClientSession::Lock busy(client->session());  // an initialisation holds the lock
  // Must return and mark the members while the lock is still held. If it waited for the lock, an
  // interruption could take effect only after the initialisation it is meant to end.
  client.functions().interruptInit();
  for (const auto& member : *client->session().members()) EXPECT_TRUE(member->isInterrupted());
}

}  // namespace
}  // namespace ClientConnectionTest

// The client's small operations beside the conversion: the conversion error list, deleting on
// the loggers, the split-zip questions, the script package and its run log, the allocation-table
// dump and the client lock that hosts may ask to release; on a client without loggers, on one
// simulated logger and on a cluster of three (127.0.0.2-4).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "platform/Clock.h"

namespace ClientConversionSideOpsTest {
namespace {

namespace fs = std::filesystem;
using clienttest::ClientHandle;
using clienttest::lastError;

// ---- the conversion error list -----------------------------------------------------------------

TEST(ConversionErrors, IndexOutsideTheListGivesInvalidParameterAndEntriesReadOnOneLine) {
  clienttest::startLibrary();
  ClientHandle client;
  EXPECT_EQ(client.client().getNumConversionErrors(), 0u);
  client->conversionErrors().add(44, "");
  client->conversionErrors().add(2, "first\nsecond");
  // A code whose own text has two lines: only the first line feed becomes ": ".
  client->conversionErrors().add(60, "detail");
  ASSERT_EQ(client.client().getNumConversionErrors(), 3u);
  const struct Case {
    int32_t index;
    int32_t code;
    std::string text;
  } cases[] = {
      {0, 44, "Storage errors"},
      {1, 2, "Logger not connected: first\nsecond"},
      {2, 60, "Failed to read conversion: relevant logger configuration\ndetail"},
      {-1, 59, ""},
      {3, 59, ""},
      {std::numeric_limits<int32_t>::min(), 59, ""},
      {std::numeric_limits<int32_t>::max(), 59, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const ErrorInfo info = client.client().getConversionError(c.index);
    EXPECT_EQ(info.code, c.code);
    ASSERT_NE(info.text, nullptr);
    EXPECT_EQ(std::string(info.text), c.text);
  }
  client->conversionErrors().clear();
  EXPECT_EQ(client.client().getNumConversionErrors(), 0u);
}

// ---- a client without loggers -------------------------------------------------------------------

TEST(ConversionSideOps, WithoutLoggersEachOperationFailsWithItsCode) {
  clienttest::startLibrary();
  testsupport::TempDir dir;
  const DataSpan span{DataSpan::kIdRange, 1, 2, 0};
  const uint64_t startUp = 5;
  const struct Case {
    const char* name;
    std::function<std::string(ClientHandle&)> call;
    std::string result;
    int32_t code;
  } cases[] = {
      {"start script package", [](ClientHandle& c) { return std::to_string(c.functions().startStopQRZPackage(1)); }, "0", 2},
      {"stop script package", [](ClientHandle& c) { return std::to_string(c.functions().startStopQRZPackage(0)); }, "0", 2},
      {"run log", [](ClientHandle& c) { return std::string(c.functions().getLastQRZLogOutput()); }, "GLQLO_NOT_CONNECTED", 2},
      {"delete spans", [&](ClientHandle& c) { return std::to_string(c.functions().deleteData(1, &span)); }, "0", 29},
      {"delete sections",
       [&](ClientHandle& c) { return std::to_string(c.client().deleteSectionsByStartUpIds(1, &startUp)); }, "0", 29},
      {"allocation table", [&](ClientHandle& c) { return std::to_string(c.functions().getFATFromVeded(dir.str().c_str())); },
       "0", 29},
      {"split zip", [](ClientHandle& c) { return std::to_string(c.functions().isSplittedOfflineZip()); }, "0", 0},
      {"zip paths", [](ClientHandle& c) { return std::string(c.functions().getConsideredZipPaths()); }, "", 0},
      {"offline initialisation for configuration",
       [](ClientHandle& c) {
         c.functions().setNextOfflineInitializationForConfig();
         return std::string();
       },
       "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientHandle client;
    EXPECT_EQ(c.call(client), c.result);
    EXPECT_EQ(client.client().getLastError().code, c.code);
  }
}

TEST(ConversionSideOps, TheClientLockIsNeverReleasedForAnotherHolder) {
  clienttest::startLibrary();
  ClientHandle client;
  ClientSession& session = client->session();
  const ClientSession::Lock running(session);
  ASSERT_TRUE(running.owns());
  // A host thread asks while an operation holds the lock: nothing is released.
  EXPECT_EQ(std::async(std::launch::async, [&] { return client.functions().unlockInterfaceMutex(); }).get(), EPERM);
  EXPECT_FALSE(std::async(std::launch::async, [&] {
                 return ClientSession::Lock(session, ClientSession::Lock::Mode::Try).owns();
               }).get());
}

// ---- an offline data set: its zips ----------------------------------------------------------------

TEST(ConversionSideOps, OfflineZipSetNamesTheOneZipItRead) {
  clienttest::startLibrary();
  testsupport::TempDir dir;
  LibraryTempFolder::set(dir.str() + "/lib/");
  const std::string zip = clustertest::makeMemberZipSet(dir, dir.file("set.zip"), "77", "4.2.0.901", 1, {{2, "b.qdt"}}, 3);
  {
    ClientHandle client;
    ASSERT_EQ(client.client().setOfflineData(zip.c_str()), 1);
    ASSERT_EQ(client.client().initialize(), 1) << lastError(client.client());
    EXPECT_EQ(client.functions().isSplittedOfflineZip(), 0);
    EXPECT_EQ(std::string(client.functions().getConsideredZipPaths()), "");
    // The members of a data set are not connected: the script package cannot be reached.
    EXPECT_EQ(client.functions().startStopQRZPackage(1), 0);
    EXPECT_EQ(client.client().getLastError().code, 2);
  }
  LibraryTempFolder::set("");
}

// ---- simulated loggers -------------------------------------------------------------------------

// A client connected to simulated loggers (one: a single logger; more: a cluster).
class ConnectedClient : public clienttest::ClientTest {
 protected:
  void start(std::vector<clustertest::LoggerSpec> specs) {
    loggers_.emplace(specs);
    client_.emplace();
    plain_ = loggers_->plain();
    if (plain_.size() == 1) {
      client().setDevice(&plain_[0]);
    } else {
      const QLXClusterList cluster{static_cast<uint8_t>(plain_.size()), plain_.data()};
      client().setQLXCluster(&cluster);
    }
    ASSERT_EQ(functions().connectLoggerKA(0), 1) << lastError(client());
  }
  ~ConnectedClient() override {
    if (client_) client().disconnectLogger();
    client_.reset();
    loggers_.reset();
  }

  // Waits of the library run 50 times faster until the client and its loggers are gone.
  void useFastClock() {
    fast_.emplace(50.0);
    clock_.emplace(*fast_);
  }
  IKRNXClient& client() { return client_->client(); }
  IKRNXFunctions& functions() { return client_->functions(); }
  KRNXClient& object() { return **client_; }
  QLXMember& member(size_t i) {
    return *std::next(object().session().members()->begin(), static_cast<std::ptrdiff_t>(i))->get();
  }
  simlogger::SimLoggerProcess& logger(size_t i) { return loggers_->logger(i); }
  // How many requests of the ID each logger got, as digits ("100"). A status request goes last
  // and is answered, so everything sent before it has been recorded.
  std::string reached(uint8_t id) {
    std::string counts;
    for (size_t i = 0; i < plain_.size(); ++i) {
      member(i).getLoggerCommunication().getLoggerStatus();
      size_t n = 0;
      for (const auto& r : simlogger::requestsOf(logger(i).records())) n += r.protocolId() == id ? 1 : 0;
      counts += std::to_string(n);
    }
    return counts;
  }

 private:
  std::optional<platform::FastClock> fast_;
  std::optional<platform::ScopedClock> clock_;
  const membertest::DiscoveryTable discovery_{};
  std::optional<clienttest::SimLoggers> loggers_;
  std::vector<OnlineLoggerInfo> plain_;
  std::optional<ClientHandle> client_;
};

std::vector<clustertest::LoggerSpec> cluster(const std::string& firstRules) {
  std::vector<clustertest::LoggerSpec> specs = clienttest::threeSpecs();
  specs[0].extraRules = firstRules;
  return specs;
}

TEST_F(ConnectedClient, ScriptPackageOfAClusterIsStartedAndStoppedOnTheFirstMemberOnly) {
  start(cluster("request 0x64 ok\nrequest 0x65 ok | error 9 package busy\n"));
  EXPECT_EQ(functions().startStopQRZPackage(7), 1);
  EXPECT_EQ(reached(0x64), "100");
  EXPECT_EQ(functions().startStopQRZPackage(0), 1);
  EXPECT_EQ(reached(0x65), "100");
  // The member's failure becomes the client's.
  EXPECT_EQ(functions().startStopQRZPackage(0), 0);
  EXPECT_EQ(lastError(client()), clienttest::requestFailedOn(101, "package busy"));
  EXPECT_EQ(reached(0x65), "200");
}

TEST_F(ConnectedClient, RunLogComesFromTheFirstMemberOrNamesTheFailure) {
  start(cluster("request 0x66 ok " + membertest::text16("line 1\nline 2") + " | error2 9 no log\n"));
  const char* log = functions().getLastQRZLogOutput();
  EXPECT_STREQ(log, "line 1\nline 2");
  EXPECT_EQ(client().getLastError().code, 0);
  EXPECT_STREQ(functions().getLastQRZLogOutput(), "GLQLO_FAILED");
  EXPECT_EQ(lastError(client()), clienttest::requestFailedOn(101, "no log"));
  EXPECT_EQ(reached(0x66), "200");
}

TEST_F(ConnectedClient, DeletionResetsTheMembersProgressAndReportsTheLoggersFailure) {
  // The pause after closing the trace files runs fast.
  useFastClock();
  start({clustertest::LoggerSpec{"77", "request 0x08 ok\nrequest 0x03 ok | error 9 disk locked\n"}});
  KRNXClientListenerContainer& listeners = object().session().listeners();
  const DataSpan span{DataSpan::kIdRange, 4, 9, 0};
  listeners.setMemberProgressActive(5, 0);
  EXPECT_EQ(functions().deleteData(1, &span), 1) << lastError(client());
  EXPECT_TRUE(listeners.memberProgress().at(5).active) << "every member takes part again";
  EXPECT_EQ(reached(0x03), "1");

  EXPECT_EQ(functions().deleteData(1, &span), 0);
  EXPECT_EQ(client().getLastError().code, 19);
  EXPECT_EQ(functions().deleteData(1, nullptr), 0);
  EXPECT_EQ(lastError(client()), "59 Invalid parameter\nNo spans given");
  // Nothing to delete is done at once.
  EXPECT_EQ(client().deleteSectionsByStartUpIds(0, nullptr), 1) << lastError(client());
  EXPECT_EQ(reached(0x03), "2");
}

TEST_F(ConnectedClient, AllocationTablesOfAClusterGoIntoTheFolderOnePerMember) {
  start(clienttest::threeSpecs());
  for (size_t i = 0; i < 3; ++i) {
    LoggerConnectionInfo info = member(i).copyLoggerInfo();
    info.sfpAddress = info.ipAddress;
    info.sfpPort = logger(i).startSfp();
    member(i).setLoggerInfo(info);
    ASSERT_TRUE(logger(i).sfp("fat 5:1 6:2"));
  }
  const std::string folder = dir.str() + "/fat";
  EXPECT_EQ(functions().getFATFromVeded(folder.c_str()), 1) << lastError(client());
  for (const char* number : {"101", "102", "103"}) {
    EXPECT_GT(fs::file_size(folder + "/FAT_MB" + number + ".dat"), 0u) << number;
  }
  ASSERT_TRUE(logger(1).sfp("fault localerror 1000"));
  EXPECT_EQ(functions().getFATFromVeded((folder + "2").c_str()), 0);
  EXPECT_NE(client().getLastError().code, 0);
}

}  // namespace
}  // namespace ClientConversionSideOpsTest

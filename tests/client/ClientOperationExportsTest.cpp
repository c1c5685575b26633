// The exported functions of the client's own operations, called as a host calls them (handles
// from getKRNXClient3, C function tables): dead handles refused in every family, listener tables
// counted per client and hearing a scan, the crash guard of a scan, the cluster count and the
// copied record, and operations that reach the simulated loggers (one, or a cluster of three on
// 127.0.0.2-4), checked on the loggers' side and on what the export returned.
#include <gtest/gtest.h>

#include <KRNXClientLib/KRNXClientLib.h>
#include <KRNXClientLib/KRNXDataOperations.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ClientTestSupport.h"
#include "client/ClientOperationExports.h"
#include "client/CrashReportSetup.h"
#include "client/ListenerAdapterRegistry.h"
#include "config/ConfigTestSupport.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "device/base/DiscoveryTestSupport.h"
#include "device/base/LoggerDetector.h"
#include "platform/StructuredExceptionWrapper.h"
#include "support/LogCapture.h"

namespace ClientOperationExportsTest {
namespace {

namespace fs = std::filesystem;
using clienttest::LoggerRecord;
using clustertest::LoggerSpec;
using simlogger::ReceivedRecord;

// Both views of a client as a host gets them, released when the test ends.
class Views {
 public:
  explicit Views(const char* logName = "exports") : views_(getKRNXClient3(logName, "")) {
    if (views_.client == nullptr || views_.functions == nullptr) throw std::runtime_error("no client");
  }
  ~Views() { release(views_.client); }
  Views(const Views&) = delete;
  Views& operator=(const Views&) = delete;

  IKRNXClient* client() const { return views_.client; }
  IKRNXFunctions* functions() const { return views_.functions; }
  // The object behind the handles, for looking at what the export did inside.
  KRNXClient& object() const { return *static_cast<KRNXClient*>(views_.client); }

 private:
  KRNXClientInterfaces views_;
};

std::string errorText(const ErrorInfo& e) {
  return std::to_string(e.code) + " " + (e.text == nullptr ? std::string("(null)") : "\"" + std::string(e.text) + "\"");
}

// What a host's C functions heard, one line per call.
listenertest::EventLog& heard() {
  static listenertest::EventLog log;
  return log;
}
std::string loggerLine(const char* what, const OnlineLoggerInfo* info) {
  return std::string(what) + " " + info->ipAddress + " " + info->name + " " + info->mainboardNumber;
}
void detected(const OnlineLoggerInfo* info) { heard().add(loggerLine("detected", info)); }
void lost(const OnlineLoggerInfo* info) { heard().add(loggerLine("lost", info)); }
void changed(const OnlineLoggerInfo* info) { heard().add(loggerLine("changed", info)); }

KRNXClientListenerFunctionPointers discoveryTable() {
  KRNXClientListenerFunctionPointers table{};
  table.onLoggerDetected = &detected;
  table.onLoggerLost = &lost;
  table.onLoggerChanged = &changed;
  return table;
}

class OperationExports : public clienttest::ClientTest {
 protected:
  OperationExports() { heard().take(); }
};

// ---- dead handles -----------------------------------------------------------------------------

// Every export of the families, called with a handle that is no live client's: the failure
// result of its row, and a log line naming the export.
TEST_F(OperationExports, DeadHandlesAreRefusedInEveryFamily) {
  using C = IKRNXClient*;
  using F = IKRNXFunctions*;
  using Call = std::function<std::string(C, F)>;
  const auto number = [](auto value) { return std::to_string(value); };
  const auto text = [](const char* t) { return t == nullptr ? std::string("null") : "\"" + std::string(t) + "\""; };
  const auto pointer = [](const void* p) { return p == nullptr ? std::string("null") : std::string("pointer"); };
  KRNXClientListenerFunctionPointers table = discoveryTable();
  PrivListenerFunctionPointers privateTable{};
  MemberValueRecord records[1] = {{"1", nullptr}};
  MemoryFillLevelInfo levels[1]{};
  const uint64_t ids[1] = {1};
  const DataSpan spans[1] = {DataSpan{DataSpan::kIdRange, 1, 2, 0}};
  const OnlineLoggerInfo info = createEmptyOnlineLoggerInfo();
  char ports[KRNX_FORWARDED_PORTS_SIZE] = {};
  // Exports with a result: the result of a refusal.
  const struct Row {
    const char* name;
    Call call;
    std::string refused;
  } rows[] = {
      // identity, settings and error lists
      {"getInstanceId", [&](C c, F) { return number(getInstanceId(c)); }, "0"},
      {"getNumConversionErrors", [&](C c, F) { return number(getNumConversionErrors(c)); }, "0"},
      {"getConversionError", [&](C c, F) { return errorText(getConversionError(c, 0)); }, "47 \"\""},
      {"getNumDownloadErrors", [&](C c, F) { return number(getNumDownloadErrors(c)); }, "0"},
      {"getDownloadError", [&](C c, F) { return errorText(getDownloadError(c, 0)); }, "47 (null)"},
      {"getClientProperties", [&](C c, F) { return pointer(getClientProperties(c)); }, "null"},
      {"getFalseMeasureSignals", [&](C c, F) { return pointer(getFalseMeasureSignals(c)); }, "null"},
      {"getReferenceDataBasePath", [&](C c, F) { return text(getReferenceDataBasePath(c)); }, "\"\""},
      {"getConfigPath", [&](C c, F) { return text(getConfigPath(c)); }, "\"\""},
      {"getDeviceName", [&](C c, F) { return text(getDeviceName(c)); }, "\"\""},
      {"getQDTVersion", [&](C c, F) { return text(getQDTVersion(c)); }, "\"\""},
      // connection, initialisation and discovery
      {"initFromInstance", [&](C c, F f) { return number(initFromInstance(f, c)); }, "0"},
      {"initOnlineForConfig", [&](C, F f) { return number(initOnlineForConfig(f)); }, "0"},
      {"connectLogger", [&](C c, F) { return number(connectLogger(c)); }, "0"},
      {"connectLoggerKA", [&](C, F f) { return number(connectLoggerKA(f, 1)); }, "0"},
      {"isConnected", [&](C c, F) { return number(isConnected(c)); }, "0"},
      {"unlockInterfaceMutex", [&](C, F f) { return number(unlockInterfaceMutex(f)); }, "0"},
      {"getOnlineLoggerInfo", [&](C c, F) { return pointer(getOnlineLoggerInfo(c, "127.0.0.2")); }, "null"},
      // logger information
      {"getFWVersion", [&](C c, F) { return text(getFWVersion(c)); }, "\"\""},
      {"getVersions", [&](C c, F) { return number(getVersions(c, records)); }, "0"},
      {"getRequiredVersions", [&](C, F f) { return text(getRequiredVersions(f)); }, "null"},
      {"getVersionString", [&](C, F f) { return text(getVersionString(f)); }, "\"\""},
      {"getMemoryFillLevel", [&](C c, F) { return number(getMemoryFillLevel(c, levels)); }, "0"},
      {"getCurrentLoggerTime", [&](C c, F) { return number(getCurrentLoggerTime(c)); }, "0"},
      {"getCurrentLoggerTimeString", [&](C, F f) { return text(getCurrentLoggerTimeString(f)); }, "\"\""},
      {"getCurrentLoggerTimeZone", [&](C, F f) { return text(getCurrentLoggerTimeZone(f)); }, "\"\""},
      {"readCurrentTimeZone", [&](C, F f) { return text(readCurrentTimeZone(f)); }, "\"\""},
      {"readMainboardNr", [&](C, F f) { return number(readMainboardNr(f)); }, "0"},
      {"getLoggerChannels", [&](C c, F) { return pointer(getLoggerChannels(c)); }, "null"},
      {"getEventList", [&](C c, F) { return pointer(getEventList(c)); }, "null"},
      {"synchronizeRdb", [&](C c, F) { return number(synchronizeRdb(c)); }, "0"},
      {"mergeRDBs", [&](C, F f) { return text(mergeRDBs(f, "folder")); }, "\"\""},
      {"getAvailableFormats", [&](C c, F) { return pointer(getAvailableFormats(c)); }, "null"},
      {"isNewClientAvailableOnDevice", [&](C, F f) { return number(isNewClientAvailableOnDevice(f)); }, "0"},
      {"getSpyGroupInfosOfChannel",
       [&](C, F f) {
         const SpyGroupInfo s = getSpyGroupInfosOfChannel(f, 1, 2, 3);
         return number(s.found) + number(s.portForwarding) + pointer(s.name);
       },
       "00null"},
      {"getQLXName", [&](C, F f) { return text(getQLXName(f)); }, "\"\""},
      {"getQLXOffsetForMbnr", [&](C, F f) { return number(getQLXOffsetForMbnr(f, 1)); }, "0"},
      {"getQLXTmpDir", [&](C, F f) { return text(getQLXTmpDir(f)); }, "\"\""},
      {"getQLXForwadedPortsForOnlineMonitor",
       [&](C, F f) { return number(getQLXForwadedPortsForOnlineMonitor(f, ports, 1)); }, "0"},
      {"startOnlineMonitorSession", [&](C, F f) { return number(startOnlineMonitorSession(f)); }, "0"},
      {"isPasswordProtectionSupported", [&](C c, F) { return number(isPasswordProtectionSupported(c, 1)); }, "0"},
      {"isUserAuthentificated", [&](C c, F) { return number(isUserAuthentificated(c, 1)); }, "0"},
      {"getPwdFile", [&](C c, F) { return text(getPwdFile(c, 1)); }, "\"\""},
      {"setPwdFile", [&](C c, F) { return number(setPwdFile(c, "pw", 1)); }, "0"},
      // logger operations
      {"setTime", [&](C c, F) { return number(setTime(c, 5)); }, "0"},
      {"setMarker", [&](C c, F) { return number(setMarker(c)); }, "0"},
      {"setInfoEvent", [&](C c, F) { return number(setInfoEvent(c, "x")); }, "0"},
      {"resetMarkerCounter", [&](C c, F) { return number(resetMarkerCounter(c)); }, "0"},
      {"restartDevice", [&](C c, F) { return number(restartDevice(c, 0)); }, "0"},
      {"shutdownDevice", [&](C c, F) { return number(shutdownDevice(c)); }, "0"},
      {"deleteAllData", [&](C c, F) { return number(deleteAllData(c)); }, "0"},
      {"deleteSectionsByStartUpIds", [&](C c, F) { return number(deleteSectionsByStartUpIds(c, 1, ids)); }, "0"},
      {"deleteData", [&](C, F f) { return number(deleteData(f, 1, spans)); }, "0"},
      {"clearFaultMem", [&](C, F f) { return number(clearFaultMem(f, 1)); }, "0"},
      {"updateFirmware", [&](C c, F) { return number(updateFirmware(c, records, 0)); }, "0"},
      {"updatePBFirmware", [&](C c, F) { return number(updatePBFirmware(c, records, 0)); }, "0"},
      {"broadcastRCTextToQLX", [&](C, F f) { return number(broadcastRCTextToQLX(f, "x")); }, "0"},
      {"downloadBugReport", [&](C c, F) { return number(downloadBugReport(c, "r.zip", 1, 0, 0)); }, "0"},
      {"getKeyForSeed", [&](C, F f) { return text(getKeyForSeed(f, "n", 1, 1, "s", 1)); }, "null"},
      {"getSeedKeyErrorType", [&](C, F f) { return number(getSeedKeyErrorType(f)); }, "0"},
      {"compileQRZPackage", [&](C, F f) { return text(compileQRZPackage(f, "p.qrz")); }, "\"\""},
      {"startStopQRZPackage", [&](C, F f) { return number(startStopQRZPackage(f, 1)); }, "0"},
      {"getLastQRZLogOutput", [&](C, F f) { return text(getLastQRZLogOutput(f)); }, "\"\""},
      {"getQRZPackage", [&](C, F f) { return text(getQRZPackage(f)); }, "\"\""},
      {"uploadEAPFile", [&](C, F f) { return number(uploadEAPFile(f, 1, "c.pem")); }, "0"},
      {"deleteEAPFile", [&](C, F f) { return number(deleteEAPFile(f, 1, "c.pem")); }, "0"},
      {"getEAPFileList", [&](C, F f) { return text(getEAPFileList(f, 1)); }, "\"\""},
      {"downloadFile", [&](C, F f) { return number(downloadFile(f, "/r", "l", 1)); }, "0"},
      {"uploadFile", [&](C, F f) { return number(uploadFile(f, "l", "/r", 1)); }, "0"},
      {"fileExists", [&](C, F f) { return number(fileExists(f, "/r", 1)); }, "-1"},
      {"cpyDLLsToWine", [&](C, F f) { return number(cpyDLLsToWine(f, 1, "x", 1)); }, "0"},
      {"getWineDLLList", [&](C, F f) { return text(getWineDLLList(f, 1)); }, "null"},
  };
  // Exports without one.
  const struct Action {
    const char* name;
    std::function<void(C, F)> call;
  } actions[] = {
      // listener tables
      {"addListener", [&](C c, F) { addListener(c, &table); }},
      {"removeListener", [&](C c, F) { removeListener(c, &table); }},
      {"addPrivateListener", [&](C, F f) { addPrivateListener(f, &privateTable); }},
      {"removePrivateListener", [&](C, F f) { removePrivateListener(f, &privateTable); }},
      // identity, settings and error lists
      {"setClientProperties", [&](C c, F) { setClientProperties(c, nullptr); }},
      {"saveProperties", [&](C c, F) { saveProperties(c, "x.ini"); }},
      {"enableClientLogOutput", [&](C c, F) { enableClientLogOutput(c); }},
      // connection, initialisation and discovery
      {"activateGatewayLoggerDetection", [&](C c, F) { activateGatewayLoggerDetection(c); }},
      {"scanNetworkForLogger", [&](C c, F) { scanNetworkForLogger(c); }},
      {"scanTerminalNetwork", [&](C, F f) { scanTerminalNetwork(f); }},
      {"setDevice", [&](C c, F) { setDevice(c, &info); }},
      {"setQLXCluster", [&](C c, F) { setQLXCluster(c, 1, &info); }},
      {"updateDeviceInfos", [&](C, F f) { updateDeviceInfos(f, info); }},
      {"setNextOfflineInitializationForConfig", [&](C, F f) { setNextOfflineInitializationForConfig(f); }},
      {"interruptInit", [&](C, F f) { interruptInit(f); }},
      {"disconnectLogger", [&](C c, F) { disconnectLogger(c); }},
      // logger information
      {"checkMinClientVersion", [&](C, F f) { checkMinClientVersion(f, 1); }},
      // logger operations
      {"flashDeviceLED", [&](C c, F) { flashDeviceLED(c); }},
      {"keepLoggerAlive", [&](C c, F) { keepLoggerAlive(c, "127.0.0.2"); }},
      {"stopKeepLoggerAlive", [&](C c, F) { stopKeepLoggerAlive(c, "127.0.0.2"); }},
      {"setLogClassifier", [&](C, F f) { setLogClassifier(f, "a", "b"); }},
  };

  // A client's views once it is released, null, and addresses the library never handed out.
  KRNXClientInterfaces released = getKRNXClient3("released", "");
  release(released.client);
  int foreign[16] = {};
  const struct Handles {
    const char* name;
    IKRNXClient* client;
    IKRNXFunctions* functions;
  } handles[] = {{"released", released.client, released.functions},
                 {"null", nullptr, nullptr},
                 {"foreign", reinterpret_cast<IKRNXClient*>(foreign), reinterpret_cast<IKRNXFunctions*>(foreign)}};
  testsupport::LogCapture log;
  for (const Handles& h : handles) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(h.name) + " " + row.name);
      log.take();
      EXPECT_EQ(row.call(h.client, h.functions), row.refused);
      EXPECT_TRUE(log.takeHolding(std::string("[") + row.name + "] Not a live client handle"));
    }
    for (const Action& action : actions) {
      SCOPED_TRACE(std::string(h.name) + " " + action.name);
      log.take();
      action.call(h.client, h.functions);
      EXPECT_TRUE(log.takeHolding(std::string("[") + action.name + "] Not a live client handle"));
    }
  }
  // Nothing was registered on the way.
  EXPECT_EQ(ListenerAdapterRegistry::instance().usageCount(&table), 0u);
  EXPECT_TRUE(heard().lines().empty());
}

// Clients made and released while other threads call through their own live clients: every
// live handle is answered, every released one refused.
TEST_F(OperationExports, HandleChecksOfSeveralThreadsMeetClientsMadeAndReleased) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 2000;
  std::vector<std::unique_ptr<Views>> own;
  for (int t = 0; t < kThreads; ++t) own.push_back(std::make_unique<Views>());
  std::atomic<int> refused{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      const int32_t id = getInstanceId(own[static_cast<size_t>(t)]->client());
      for (int i = 0; i < kCalls; ++i) {
        if (getInstanceId(own[static_cast<size_t>(t)]->client()) != id || id <= 0) refused.fetch_add(1);
      }
    });
  }
  std::vector<IKRNXClient*> released;
  for (int i = 0; i < 40; ++i) {
    KRNXClientInterfaces made = getKRNXClient3("churn", "");
    EXPECT_GT(getInstanceId(made.client), 0);
    release(made.client);
    released.push_back(made.client);
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(refused.load(), 0);
  // A released address may hold a client made after it; the last one released is dead.
  EXPECT_EQ(getInstanceId(released.back()), 0);
}

// ---- listener tables ----------------------------------------------------------------------------

class DiscoveryExports : public OperationExports {
 protected:
  DiscoveryExports() {
    LoggerDetector::setDefaultSettings(disctest::loopbackSettings(peer.port()));
    KRNXClient::setDiscoveryReplyWindow(150);
  }
  ~DiscoveryExports() override {
    KRNXClient::setDiscoveryReplyWindow(0);
    LoggerDetector::setDefaultSettings(DiscoverySettings());
  }
  void announce(const std::string& address, const std::string& number, const std::string& name) {
    ASSERT_TRUE(peer.command("udp identity ip=" + address + " mbnr=" + number + " name=" + name));
  }

  disctest::SimDiscoveryPeer peer;
};

TEST_F(DiscoveryExports, FunctionTableHearsTheLoggersAScanFindsChangesAndLoses) {
  announce("127.0.0.2", "200", "Two");
  announce("127.0.0.3", "300", "Three");
  Views views;
  const KRNXClientListenerFunctionPointers table = discoveryTable();
  addListener(views.client(), &table);
  scanNetworkForLogger(views.client());
  EXPECT_EQ(heard().take(), (std::vector<std::string>{"detected 127.0.0.2 Two 200", "detected 127.0.0.3 Three 300"}));

  // Silent: changed at the first missed reply, lost after three.
  ASSERT_TRUE(peer.command("udp remove 127.0.0.3"));
  for (int i = 0; i < 3; ++i) scanNetworkForLogger(views.client());
  EXPECT_EQ(heard().take(), (std::vector<std::string>{"changed 127.0.0.3 Three 300", "lost 127.0.0.3 Three 300"}));

  // The terminal scan of the second view reaches the same table.
  announce("127.0.0.3", "300", "Three");
  scanTerminalNetwork(views.functions());
  EXPECT_EQ(heard().take(), (std::vector<std::string>{"detected 127.0.0.3 Three 300"}));
  removeListener(views.client(), &table);
}

// One adapter per table for every client; each registration counts against its client, and
// the adapter goes with the last of them.
TEST_F(DiscoveryExports, TableOnTwoClientsIsCountedPerRegistrationAndRemovedWithTheLast) {
  ListenerAdapterRegistry& registry = ListenerAdapterRegistry::instance();
  const size_t adaptersBefore = registry.adapterCount();
  const KRNXClientListenerFunctionPointers table = discoveryTable();
  Views first("first");
  Views second("second");
  addListener(first.client(), &table);
  addListener(second.client(), &table);
  addListener(first.client(), &table);
  EXPECT_EQ(registry.usageCount(&table), 3u);
  EXPECT_EQ(registry.adapterCount(), adaptersBefore + 1);

  // Held twice by the first client: every event twice.
  announce("127.0.0.2", "200", "Two");
  scanNetworkForLogger(first.client());
  EXPECT_EQ(heard().take(), (std::vector<std::string>(2, "detected 127.0.0.2 Two 200")));

  removeListener(first.client(), &table);
  EXPECT_EQ(registry.usageCount(&table), 2u);
  announce("127.0.0.3", "300", "Three");
  scanNetworkForLogger(first.client());
  EXPECT_EQ(heard().take(), (std::vector<std::string>{"detected 127.0.0.3 Three 300"}));

  // Removals beyond what the client holds change nothing: the second client still hears.
  removeListener(first.client(), &table);
  removeListener(first.client(), &table);
  EXPECT_EQ(registry.usageCount(&table), 1u);
  announce("127.0.0.4", "400", "Four");
  scanNetworkForLogger(first.client());
  EXPECT_TRUE(heard().take().empty());
  scanNetworkForLogger(second.client());
  EXPECT_EQ(heard().take().size(), 3u);

  removeListener(second.client(), &table);
  EXPECT_EQ(registry.usageCount(&table), 0u);
  EXPECT_EQ(registry.adapterCount(), adaptersBefore);
  announce("127.0.0.5", "500", "Five");
  scanNetworkForLogger(second.client());
  EXPECT_TRUE(heard().take().empty());
}

TEST_F(OperationExports, PrivateTableGetsAnAdapterPerAdditionAndLosesOnePerRemoval) {
  ListenerAdapterRegistry& registry = ListenerAdapterRegistry::instance();
  const size_t before = registry.privateAdapterCount();
  const PrivListenerFunctionPointers table{};
  Views first("first");
  Views second("second");
  addPrivateListener(first.functions(), &table);
  addPrivateListener(first.functions(), &table);
  EXPECT_EQ(registry.privateAdapterCount(), before + 2);
  removePrivateListener(second.functions(), &table);
  EXPECT_EQ(registry.privateAdapterCount(), before + 2) << "the second client holds none";
  removePrivateListener(first.functions(), &table);
  EXPECT_EQ(registry.privateAdapterCount(), before + 1);
  removePrivateListener(first.functions(), &table);
  removePrivateListener(first.functions(), &table);
  EXPECT_EQ(registry.privateAdapterCount(), before);

  testsupport::LogCapture log;
  addListener(first.client(), nullptr);
  addPrivateListener(first.functions(), nullptr);
  EXPECT_EQ(log.count("No listener table given"), 2u);
  EXPECT_EQ(registry.privateAdapterCount(), before);
}

// ---- the crash guard of a scan ------------------------------------------------------------------

// Crash records of this test go into its own folder; the library's own name comes back after.
class CrashRecordsHere {
 public:
  explicit CrashRecordsHere(const std::string& folder) : folder_(folder) {
    LibraryTempFolder::set(folder_);
    EXPECT_TRUE(CrashReportSetup::nameCrashReports());
  }
  ~CrashRecordsHere() {
    LibraryTempFolder::set("");
    CrashReportSetup::nameCrashReports();
    LibraryTempFolder::set(folder_);
  }

 private:
  std::string folder_;
};

void throwStructured(const OnlineLoggerInfo*) { throw StructuredExceptionWrapper(0xC0000005u); }
void throwOther(const OnlineLoggerInfo*) { throw std::runtime_error("listener failed"); }

TEST_F(DiscoveryExports, FaultInsideAScanIsRecordedAndTheScanReturns) {
  const std::string records = dir.str() + "/lib/";
  fs::create_directories(records);
  const CrashRecordsHere here(records);
  ClientOperationExports::setSupportMailAddress("help@bench.example");
  const struct Case {
    const char* name;
    void (*onDetected)(const OnlineLoggerInfo*);
    std::vector<std::string> lines;
    bool record;
    // A logger that appears after the fault.
    const char* next;
    const char* nextNumber;
  } cases[] = {
      {"structured",
       &throwStructured,
       {"[scanNetworkForLogger] Memory access violation occurred - create mini dump",
        "[scanNetworkForLogger] Unhandled Exception occurred! Minidump created at " + records,
        "Please send this file to the Harvold Ostrelin customer support. Mail: help@bench.example"},
       true,
       "127.0.0.10",
       "910"},
      {"other", &throwOther, {"[scanNetworkForLogger] Unknown exception occurred! "}, false, "127.0.0.11", "911"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    announce("127.0.0.2", "200", "Two");
    Views views;
    KRNXClientListenerFunctionPointers table{};
    table.onLoggerDetected = c.onDetected;
    addListener(views.client(), &table);
    testsupport::LogCapture log;
    scanNetworkForLogger(views.client());
    for (const std::string& line : c.lines) EXPECT_TRUE(log.contains(line)) << line;
    std::vector<fs::path> dumps;
    for (const auto& entry : fs::directory_iterator(records)) {
      if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
    }
    EXPECT_EQ(dumps.size(), c.record ? 1u : 0u);
    for (const fs::path& dump : dumps) {
      EXPECT_TRUE(log.contains("[scanNetworkForLogger] " + dump.string())) << dump;
      fs::remove(dump);
    }
    // The client scans again afterwards.
    removeListener(views.client(), &table);
    const KRNXClientListenerFunctionPointers hearing = discoveryTable();
    addListener(views.client(), &hearing);
    announce(c.next, c.nextNumber, "Next");
    scanNetworkForLogger(views.client());
    const std::vector<std::string> lines = heard().take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "detected " + std::string(c.next) + " Next " + c.nextNumber),
              lines.end())
        << testing::PrintToString(lines);
    removeListener(views.client(), &hearing);
  }
  ClientOperationExports::setSupportMailAddress("");
}

// ---- the cluster count and the copied record ------------------------------------------------------

using clienttest::unreachable;

TEST_F(OperationExports, ClusterCountIsReadAsOneByte) {
  std::vector<LoggerRecord> records;
  for (int i = 0; i < 300; ++i) records.push_back(unreachable(std::to_string(1000 + i)));
  std::vector<OnlineLoggerInfo> plain;
  for (const LoggerRecord& r : records) plain.push_back(r.plain);
  const struct {
    int32_t count;
    size_t members;
  } cases[] = {{3, 3}, {256, 0}, {259, 3}, {300, 44}, {-253, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Views views;
    setQLXCluster(views.client(), c.count, plain.data());
    ASSERT_NE(views.object().session().members(), nullptr);
    EXPECT_EQ(views.object().session().members()->size(), c.members);
    if (c.members > 0) {
      EXPECT_EQ(views.object().session().members()->first()->getLoggerInfo().mainboardNumber, "1000");
    }
  }
}

TEST_F(OperationExports, NewConnectionDataLeaveTheCallersRecordAsItWas) {
  Views views;
  const std::vector<LoggerRecord> records{unreachable("7"), unreachable("8")};
  const std::vector<OnlineLoggerInfo> plain{records[0].plain, records[1].plain};
  setQLXCluster(views.client(), 2, plain.data());

  LoggerConnectionInfo moved = records[1].info;
  moved.ipAddress = "127.0.0.99";
  moved.name = "moved logger";
  const LoggerRecord update(moved);
  OnlineLoggerInfo callers = update.plain;
  unsigned char before[sizeof callers];
  std::memcpy(before, &callers, sizeof callers);
  updateDeviceInfos(views.functions(), callers);
  EXPECT_EQ(std::memcmp(before, &callers, sizeof callers), 0);
  EXPECT_STREQ(callers.ipAddress, "127.0.0.99");
  EXPECT_STREQ(callers.name, "moved logger");

  const QLXMemberList& members = *views.object().session().members();
  EXPECT_EQ(std::next(members.begin(), 0)->get()->getLoggerInfo().ipAddress, "");
  EXPECT_EQ(std::next(members.begin(), 1)->get()->getLoggerInfo().ipAddress, "127.0.0.99");
}

// ---- error lists ------------------------------------------------------------------------------------

TEST_F(OperationExports, ErrorListsAnswerInsideAndOutsideTheirEntries) {
  Views views;
  views.object().conversionErrors().add(21, "/data/missing.qdt");
  views.object().downloadErrors().add(44, "logger 101");
  EXPECT_EQ(getNumConversionErrors(views.client()), 1);
  EXPECT_EQ(getNumDownloadErrors(views.client()), 1);
  const ErrorInfo conversion = getConversionError(views.client(), 0);
  const ErrorInfo download = getDownloadError(views.client(), 0);
  EXPECT_EQ(conversion.code, 21);
  EXPECT_NE(std::string(conversion.text).find("/data/missing.qdt"), std::string::npos) << conversion.text;
  EXPECT_EQ(download.code, 44);
  EXPECT_NE(std::string(download.text).find("logger 101"), std::string::npos) << download.text;
  for (const int32_t index : {-1, 1, 2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(errorText(getConversionError(views.client(), index)), "59 \"\"");
    EXPECT_EQ(errorText(getDownloadError(views.client(), index)), "0 (null)");
  }
}

// ---- settings objects ---------------------------------------------------------------------------

// The client copies a settings object only when the library handed it out and still holds it;
// a freed or foreign one is refused with a log line and the client's settings stay.
TEST_F(OperationExports, SettingsObjectsTheLibraryDoesNotHoldAreRefused) {
  Views views;
  IClientProperties* freed = getClientProperties(views.client());
  ASSERT_NE(freed, nullptr);
  // Made before the other is freed, so that it cannot take the freed one's place in memory.
  IClientProperties* live = createNewClientProperties();
  ASSERT_NE(live, nullptr);
  freeClientPropertiesMemory(freed);
  int foreign[16] = {};
  const struct {
    const char* name;
    IClientProperties* properties;
    bool taken;
  } cases[] = {{"freed", freed, false},
               {"foreign", reinterpret_cast<IClientProperties*>(foreign), false},
               {"null", nullptr, false},
               {"live", live, true}};
  testsupport::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.take();
    setClientProperties(views.client(), c.properties);
    EXPECT_EQ(log.takeHolding("[setClientProperties] Not a live settings object"), !c.taken);
  }
  freeClientPropertiesMemory(live);
}

// ---- texts handed out -------------------------------------------------------------------------------

// Each text an export hands out stays as it was while the client answers other calls; only a
// call that the header names as sharing the text rewrites it. Run under the address sanitizer, a
// text freed by another call is a reported fault.
TEST_F(OperationExports, TextsStayValidUntilTheNextCallThatRewritesThem) {
  const std::string set = clienttest::makeOfflineSet(dir.str() + "/set of the bench car/",
                                                     clienttest::loggerNamed("Bench car of the test fleet"),
                                                     "4.2.0.901 of the bench build");
  Views views;
  ASSERT_EQ(setOfflineData(views.client(), set.c_str()), 1);
  ASSERT_EQ(initialize(views.client()), 1) << getLastError(views.client()).text;
  views.object().conversionErrors().add(21, "/data/missing conversion source.qdt");
  views.object().downloadErrors().add(44, "logger 101 of the cluster did not answer");
  IKRNXClient* c = views.client();
  IKRNXFunctions* f = views.functions();
  MemberValueRecord versions[1] = {{"77", nullptr}};
  const struct Text {
    const char* name;
    std::function<const char*()> get;
    // Calls that rewrite the same text.
    std::vector<std::string> sharing;
  } texts[] = {
      {"getReferenceDataBasePath", [&] { return getReferenceDataBasePath(c); }, {}},
      {"getConfigPath", [&] { return getConfigPath(c); }, {}},
      {"getDeviceName", [&] { return getDeviceName(c); }, {"getQLXName"}},
      {"getQLXName", [&] { return getQLXName(f); }, {"getDeviceName"}},
      {"getFWVersion", [&] { return getFWVersion(c); }, {}},
      {"getVersionString", [&] { return getVersionString(f); }, {"getVersions"}},
      {"getVersions",
       [&] { return getVersions(c, versions) == 1 ? versions[0].value : nullptr; },
       {"getVersionString"}},
      {"getQLXTmpDir", [&] { return getQLXTmpDir(f); }, {}},
      {"getCurrentLoggerTimeString", [&] { return getCurrentLoggerTimeString(f); }, {}},
      {"getLastQRZLogOutput", [&] { return getLastQRZLogOutput(f); }, {}},
      {"getConversionError", [&] { return getConversionError(c, 0).text; }, {}},
      {"getDownloadError", [&] { return getDownloadError(c, 0).text; }, {}},
      {"getInstanceName", [&] { return getInstanceName(c); }, {}},
  };
  for (const Text& kept : texts) {
    SCOPED_TRACE(kept.name);
    const char* text = kept.get();
    ASSERT_NE(text, nullptr);
    const std::string copy = text;
    for (const Text& other : texts) {
      if (&other == &kept) continue;
      if (std::find(kept.sharing.begin(), kept.sharing.end(), other.name) != kept.sharing.end()) continue;
      ASSERT_NE(other.get(), nullptr) << other.name;
      ASSERT_EQ(std::string(text), copy) << "after " << other.name;
    }
  }
  // The paths are long enough to live outside any small-text buffer.
  EXPECT_GT(std::strlen(getReferenceDataBasePath(c)), 32u);
  EXPECT_STREQ(getDeviceName(c), "Bench car of the test fleet");
}

// ---- operations on simulated loggers ------------------------------------------------------------

// Three loggers 101, 102, 103 set up and connected through the exports.
class LoggerExports : public OperationExports {
 protected:
  void start(std::vector<LoggerSpec> specs) {
    loggers_.emplace(specs);
    views_.emplace();
    plain_ = loggers_->plain();
    setQLXCluster(client(), static_cast<int32_t>(plain_.size()), plain_.data());
    ASSERT_EQ(connectLoggerKA(functions(), 0), 1) << getLastError(client()).text;
  }
  ~LoggerExports() override {
    if (views_) disconnectLogger(client());
    views_.reset();
    loggers_.reset();
  }

  IKRNXClient* client() { return views_->client(); }
  IKRNXFunctions* functions() { return views_->functions(); }
  simlogger::SimLoggerProcess& logger(size_t i) { return loggers_->logger(i); }
  QLXMember& member(size_t i) {
    return *std::next(views_->object().session().members()->begin(), static_cast<std::ptrdiff_t>(i))->get();
  }
  // The payloads (hex) of the requests of the ID the i-th logger got; the status request that
  // goes last returns after its answer, so everything sent before it has arrived.
  std::vector<std::string> payloads(size_t i, uint8_t id) {
    member(i).getLoggerCommunication().getLoggerStatus();
    std::vector<std::string> hex;
    for (const ReceivedRecord& r : simlogger::requestsOf(logger(i).records())) {
      if (r.protocolId() != id) continue;
      const std::vector<uint8_t> payload = r.payload();
      hex.push_back(simlogger::toHex(payload.data(), payload.size()));
    }
    return hex;
  }
  // The texts broadcast on the i-th logger's bus as system messages of kind 33.
  std::vector<std::string> remoteControlTexts(size_t i) {
    member(i).getLoggerCommunication().getLoggerStatus();
    std::vector<std::string> texts;
    for (const ReceivedRecord& r : logger(i).records()) {
      if (!r.isRouter() || r.destination() != "Broadcast") continue;
      const std::vector<uint8_t> inner = r.inner();
      if (inner.size() >= 15 && inner[14] == 33) texts.emplace_back(inner.begin() + 15, inner.end());
    }
    return texts;
  }

 private:
  membertest::DiscoveryTable discovery_;
  std::optional<clienttest::SimLoggers> loggers_;
  std::vector<OnlineLoggerInfo> plain_;
  std::optional<Views> views_;
};

std::vector<LoggerSpec> threeWith(const std::string& rules) {
  std::vector<LoggerSpec> specs = clienttest::threeSpecs();
  for (LoggerSpec& spec : specs) spec.extraRules = rules;
  return specs;
}

// Arguments reach the loggers as the host gave them, and the loggers' answers come back.
TEST_F(LoggerExports, ArgumentsReachTheLoggersAndAnswersComeBack) {
  start(threeWith("request 0x04 ok\nrequest 0x0a ok\nrequest 0x24 ok\nrequest 0x05 ok 000000000000000c\n"));
  EXPECT_EQ(setTime(client(), 0x65a1b2c3u), 1);
  EXPECT_EQ(setInfoEvent(client(), "Start of the drive"), 1);
  EXPECT_EQ(clearFaultMem(functions(), -1), 1);
  // The logger reports 12 s: the session starts at 12 000 000 µs.
  EXPECT_EQ(startOnlineMonitorSession(functions()), 12000000);
  EXPECT_EQ(getCurrentLoggerTime(client()), 12u);
  EXPECT_STREQ(getCurrentLoggerTimeString(functions()), "101|12|MASTER\n102|12\n103|12\n");
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(payloads(i, 0x04), std::vector<std::string>{"0000000065a1b2c3"});
    EXPECT_EQ(payloads(i, 0x0a), std::vector<std::string>{"05" + membertest::text8("Start of the drive")});
    EXPECT_EQ(payloads(i, 0x24), std::vector<std::string>{"ff"});
  }
  // The time was asked of the first logger only, beside the time text's question to each.
  EXPECT_EQ(payloads(0, 0x05).size(), 4u) << "connection, session, time, text";
  EXPECT_EQ(payloads(1, 0x05).size(), 2u) << "connection, text";
}

// A failing call says which operation failed, on which logger and why, behind the code's own
// text: a refused request names the export, the logger and the logger's reason; a call that
// cannot work (no data set, no conversion set, a set that is not there) says what it lacks.
TEST_F(LoggerExports, FailuresNameTheOperationTheLoggerAndTheReason) {
  start(threeWith("request 0x05 error 4 no clock\nrequest 0x29 error 4 no led\nrequest 0x7d error 4 none\n"));
  const std::string refused = "QDP-Bus: command execution failed (request)\n";
  const struct {
    const char* name;
    std::function<void()> call;
    std::string error;
  } cases[] = {
      {"time text", [&] { EXPECT_STREQ(getCurrentLoggerTimeString(functions()), ""); },
       refused + "getCurrentLoggerTimeString: logger101 at 127.0.0.2: no clock"},
      {"logger time", [&] { EXPECT_EQ(getCurrentLoggerTime(client()), 0u); },
       refused + "getCurrentLoggerTime: logger101 at 127.0.0.2: no clock"},
      {"LEDs", [&] { flashDeviceLED(client()); }, refused + "flashDeviceLED: logger103 at 127.0.0.4: no led"},
      {"trace version", [&] { EXPECT_STREQ(getQDTVersion(client()), ""); },
       refused + "getQDTVersion: logger101 at 127.0.0.2: none"},
      {"no offline data set", [&] { EXPECT_EQ(setOfflineData(client(), nullptr), 0); },
       "Invalid parameter\nsetOfflineData: no offline data set given"},
      {"no conversion set", [&] { EXPECT_EQ(convertData(client(), nullptr, "/tmp/nowhere"), 0); },
       "Invalid parameter\nconvertData: no conversion set given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    const ErrorInfo error = getLastError(client());
    EXPECT_EQ(std::string(error.text), c.error);
  }
}

// A logger that cannot be reached: the connection's failure names the address and the system's
// reason.
TEST_F(OperationExports, AFailedConnectionNamesTheAddressAndTheReason) {
  Views views;
  LoggerConnectionInfo nowhere = loggertest::loggerAt(1, 1);
  nowhere.ipAddress = "127.0.0.1";
  nowhere.name = "Gone";
  nowhere.mainboardNumber = "26";
  const LoggerRecord record(nowhere);
  setDevice(views.client(), &record.plain);
  EXPECT_EQ(connectLogger(views.client()), 0);
  const ErrorInfo error = getLastError(views.client());
  EXPECT_EQ(error.code, 4);
  EXPECT_EQ(std::string(error.text), "Failed to establish QDP-Bus connection\nconnectLogger: Gone at 127.0.0.1: QDP-Bus "
                                     "127.0.0.1:1: Connection refused");
}

TEST_F(LoggerExports, RemoteControlTextGoesToTheFirstLoggerOnly) {
  start(threeWith(""));
  const std::string text = "Please stop at the next exit";
  EXPECT_EQ(broadcastRCTextToQLX(functions(), text.c_str()), 1);
  EXPECT_EQ(getLastError(client()).code, 0);
  EXPECT_EQ(remoteControlTexts(0), std::vector<std::string>{text});
  EXPECT_TRUE(remoteControlTexts(1).empty());
  EXPECT_TRUE(remoteControlTexts(2).empty());
  // A null text is the empty one.
  EXPECT_EQ(broadcastRCTextToQLX(functions(), nullptr), 1);
  EXPECT_EQ(remoteControlTexts(0), (std::vector<std::string>{text, ""}));
  // Too long for the record's length field: refused, not cut, and the failure has its reason.
  const std::string tooLong(70000, 'x');
  EXPECT_EQ(broadcastRCTextToQLX(functions(), tooLong.c_str()), 0);
  EXPECT_NE(getLastError(client()).code, 0);
  EXPECT_EQ(remoteControlTexts(0).size(), 2u);
}

TEST_F(OperationExports, RemoteControlTextWithoutReachableLoggersFailsWithNotConnected) {
  Views views;
  EXPECT_EQ(broadcastRCTextToQLX(views.functions(), "x"), 0);
  EXPECT_EQ(getLastError(views.client()).code, 2) << "no logger at all";
  const LoggerRecord nowhere = unreachable("5");
  setDevice(views.client(), &nowhere.plain);
  EXPECT_EQ(broadcastRCTextToQLX(views.functions(), "x"), 0);
  EXPECT_EQ(getLastError(views.client()).code, 2);
}

// Any non-zero flag switches the client-version check on: a logger that asks for a newer client
// refuses the initialisation then.
TEST_F(LoggerExports, ClientVersionCheckIsOnForEveryNonZeroFlag) {
  const membertest::HiddenSettingsFile hidden{dir, "recoverCorruptFiles=false\n"};
  const std::string rdb = membertest::makeRdb(dir.file("logger/rdb.sqlite"), 1, {{2, "b2.qdt"}}, 3);
  start({LoggerSpec{"26", membertest::initialisationRules(dir, "SWClientMin=99.0.0.0", rdb) + "request 0x08 ok\n"}});
  // The check is on by default; each flag's initialisation is refused (error 50) or not.
  const struct {
    int32_t flag;
    bool refused;
  } cases[] = {{0, false}, {1, true}, {0, false}, {2, true}, {0, false}, {-1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    checkMinClientVersion(functions(), c.flag);
    if (c.refused) {
      EXPECT_EQ(initOnlineForConfig(functions()), 0);
      EXPECT_EQ(getLastError(client()).code, 50);
    } else {
      EXPECT_EQ(initOnlineForConfig(functions()), 1) << getLastError(client()).text;
    }
  }
}

}  // namespace
}  // namespace ClientOperationExportsTest

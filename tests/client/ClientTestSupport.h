#pragma once

// What the client object's tests share: the library's start-up, a client as a host holds it, a
// host that hears the client through a class listener and a function table at once, and the
// simulated loggers (one, or a cluster of three on 127.0.0.2-4) the client connects to.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ListenerTestHost.h"
#include "client/KRNXClient.h"
#include "client/LibraryStartup.h"
#include "client/base/LibraryTempFolder.h"
#include "client/ListenerAdapterRegistry.h"
#include "client/base/LoggerConnectionInfo.h"
#include "communication/logger/LoggerTestSupport.h"
#include "device/ClusterTestSupport.h"
#include "device/MemberTestSupport.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/TempDir.h"

namespace clienttest {

// The library as a host finds it once loaded.
inline void startLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { libraryStartup(); });
}

// A client made as a host makes it and released when the test ends (unless it released it).
class ClientHandle {
 public:
  explicit ClientHandle(const std::string& instanceName = "", const std::string& logName = "",
                        const std::string& logSubName = "")
      : client_(KRNXClient::create(instanceName, logName, logSubName)) {
    if (client_ == nullptr) throw std::runtime_error("no client");
  }
  ~ClientHandle() { release(); }
  ClientHandle(const ClientHandle&) = delete;
  ClientHandle& operator=(const ClientHandle&) = delete;

  KRNXClient* operator->() const { return client_; }
  KRNXClient& operator*() const { return *client_; }
  IKRNXClient& client() const { return *client_; }
  IKRNXFunctions& functions() const { return *client_; }
  void release() {
    if (client_ != nullptr) std::exchange(client_, nullptr)->release();
  }

 private:
  KRNXClient* client_;
};

// The client's last error as "code message".
inline std::string lastError(IKRNXClient& client) {
  const ErrorInfo info = client.getLastError();
  return std::to_string(info.code) + " " + info.text;
}

// A host of our own: the class listener "A" and the function tables "F1", registered with one
// client as listeners and private listeners, all writing into one log.
class Host {
 public:
  explicit Host(KRNXClient& client) : listener("A", log), client_(client) {
    listenertest::FunctionHost<1>::attach(&log);
    listenertest::FunctionHost<1>::answers().clear();
    table_ = listenertest::FunctionHost<1>::table();
    privateTable_ = listenertest::FunctionHost<1>::privateTable();
    client_.addListener(&listener);
    client_.addPrivateListener(&listener);
    ListenerAdapterRegistry::instance().addListener(&client_, &table_);
    ListenerAdapterRegistry::instance().addPrivateListener(&client_, &privateTable_);
  }
  ~Host() {
    ListenerAdapterRegistry::instance().removePrivateListener(&client_, &privateTable_);
    ListenerAdapterRegistry::instance().removeListener(&client_, &table_);
    client_.removePrivateListener(&listener);
    client_.removeListener(&listener);
    listenertest::FunctionHost<1>::attach(nullptr);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Sets the answer of both listeners to an operation.
  void answer(const std::string& operation, const std::string& value) {
    listener.answers[operation] = value;
    listenertest::FunctionHost<1>::answers()[operation] = value;
  }
  // The events of one operation as the class listener heard them, without its name. Unless an
  // answer of the class listener ends the walk (cancel, first answer), the function table must
  // have heard the same.
  std::vector<std::string> heard(const std::string& operation, bool tableToo = true) {
    std::vector<std::string> byClass;
    std::vector<std::string> byTable;
    for (const std::string& line : log.lines()) {
      const size_t blank = line.find(' ');
      const std::string who = line.substr(0, blank);
      const std::string what = line.substr(blank + 1);
      if (what.rfind(operation, 0) != 0) continue;
      (who == "A" ? byClass : byTable).push_back(what);
    }
    if (tableToo) {
      EXPECT_EQ(byClass, byTable) << operation;
    }
    return byClass;
  }

  listenertest::EventLog log;
  listenertest::RecordingListener listener;

 private:
  KRNXClient& client_;
  KRNXClientListenerFunctionPointers table_{};
  PrivListenerFunctionPointers privateTable_{};
};

// A logger record as a host hands it over: the plain form points into the record.
struct LoggerRecord {
  explicit LoggerRecord(LoggerConnectionInfo connection) : info(std::move(connection)) {
    plain = info.toOnlineLoggerInfo();
  }
  LoggerRecord(const LoggerRecord& other) : LoggerRecord(other.info) {}
  LoggerRecord& operator=(const LoggerRecord&) = delete;
  LoggerConnectionInfo info;
  OnlineLoggerInfo plain{};
};

// Every test works in a folder of its own: the library's temporary folder points into it, and
// discovery of the members stays inside the test's table.
class ClientTest : public ::testing::Test {
 protected:
  ClientTest() {
    startLibrary();
    LibraryTempFolder::set(dir.str() + "/lib/");
  }
  ~ClientTest() override { LibraryTempFolder::set(""); }

  testsupport::TempDir dir;
  const membertest::DiscoveryTable discovery{};
  const loggertest::TestFtpAccount account{};
};

// The record of a simulated logger with its FTP server.
inline LoggerRecord recordOf(simlogger::SimLoggerWithFtp& sim, const std::string& address, const std::string& name,
                             const std::string& mainboardNumber) {
  LoggerConnectionInfo info = loggertest::loggerAt(sim.logger().port(), sim.ftp().port());
  info.ipAddress = address;
  info.name = name;
  info.mainboardNumber = mainboardNumber;
  info.firmwareVersion = "4.2.0.901";
  return LoggerRecord(info);
}

// Simulated loggers on 127.0.0.2, .3, .4 ... with their FTP servers and the records a host
// names them by; the client is not involved.
class SimLoggers {
 public:
  explicit SimLoggers(const std::vector<clustertest::LoggerSpec>& specs) {
    for (size_t i = 0; i < specs.size(); ++i) {
      const std::string address = "127.0.0." + std::to_string(2 + i);
      sims_.push_back(
          std::make_unique<simlogger::SimLoggerWithFtp>(clustertest::clusterLoggerScript(specs[i]), address));
      records_.push_back(recordOf(*sims_.back(), address, "logger" + specs[i].mainboardNumber,
                                  specs[i].mainboardNumber));
    }
  }
  simlogger::SimLoggerProcess& logger(size_t i) { return sims_.at(i)->logger(); }
  testsupport::FtpTestServer& ftp(size_t i) { return sims_.at(i)->ftp(); }
  const LoggerRecord& record(size_t i) const { return records_.at(i); }
  // The plain records side by side, as connectLoggers takes them.
  std::vector<OnlineLoggerInfo> plain() const {
    std::vector<OnlineLoggerInfo> all;
    for (const LoggerRecord& r : records_) all.push_back(r.plain);
    return all;
  }
  size_t size() const { return sims_.size(); }

 private:
  std::vector<std::unique_ptr<simlogger::SimLoggerWithFtp>> sims_;
  std::vector<LoggerRecord> records_;
};

// A record that reaches nothing (no address): connecting fails at once.
inline LoggerRecord unreachable(const std::string& mainboardNumber) {
  LoggerConnectionInfo info;
  info.mainboardNumber = mainboardNumber;
  info.name = "nowhere" + mainboardNumber;
  return LoggerRecord(info);
}

// A logger's offline data set as a folder, as the downloads write it: the reference database
// with one block, the whole configuration (`changes` replace or add configuration files),
// the version file with the system version given, the block's file.
inline std::string makeOfflineSet(const std::string& folder, const std::map<std::string, std::string>& changes = {},
                                  const std::string& systemVersion = "4.2.0.901") {
  membertest::makeRdb(folder + "rdb/rdb.sqlite", 1, {{2, "b2.qdt"}}, 3);
  std::map<std::string, std::string> files = configtest::wholeConfigurationFiles();
  for (const auto& [name, text] : changes) files[name] = text;
  for (const auto& [name, text] : files) testsupport::writeFile(folder + "etc/" + name, text);
  testsupport::writeFile(folder + "versions.txt", "mb SN=77\nSystem SW=" + systemVersion + "\n");
  testsupport::writeFile(folder + "data/b2.qdt", "trace");
  return folder;
}

// The configuration change that names the logger.
inline std::map<std::string, std::string> loggerNamed(const std::string& name) {
  return {{"General.xml",
           configtest::configDocument("qdng:GeneralConfiguration", "<General><name>" + name + "</name></General>")}};
}

// A request the logger of that mainboard number (of threeSpecs: 101 on 127.0.0.2 and so on)
// refused, as the client reports it: the code's text, then the logger and the logger's reason.
inline std::string requestFailedOn(int mainboard, const std::string& cause) {
  return "19 QDP-Bus: command execution failed (request)\nlogger" + std::to_string(mainboard) + " at 127.0.0." +
         std::to_string(mainboard - 99) + ": " + cause;
}

inline std::vector<clustertest::LoggerSpec> threeSpecs() {
  std::vector<clustertest::LoggerSpec> specs(3);
  for (size_t i = 0; i < specs.size(); ++i) specs[i].mainboardNumber = std::to_string(101 + i);
  return specs;
}

}  // namespace clienttest

// The client's file transfers, archives, key libraries, seed and key, password files and its
// questions about the device, against the simulated loggers (one, or a cluster of three on
// 127.0.0.2-4) and offline data sets: each checked on the loggers' side (requests, files in
// their FTP trees) and on the client's (result, texts, last error, what the listeners heard).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "client/base/FalseMeasureSignalList.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "rdb/IRdbEventList.h"
#include "rdb/IRdbTraceBlock.h"
#include "platform/Clock.h"
#include "support/ArchiveFixtures.h"
#include "support/LogCapture.h"

namespace ClientLoggerQueriesTest {
namespace {

namespace fs = std::filesystem;
using clienttest::ClientHandle;
using clienttest::Host;
using clienttest::lastError;
using clustertest::LoggerSpec;
using simlogger::ReceivedRecord;

std::string hexOf(const std::vector<uint8_t>& bytes) { return simlogger::toHex(bytes.data(), bytes.size()); }
std::string hexOf(const std::string& text) {
  return simlogger::toHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A client connected to simulated loggers with their FTP servers, heard by a host of both
// listener kinds. One rule text per logger: one logger (setDevice) or a cluster.
class LoggerQueries : public clienttest::ClientTest {
 protected:
  ~LoggerQueries() override { stop(); }

  void start(const std::vector<std::string>& rules) {
    stop();
    for (size_t i = 0; i < rules.size(); ++i) {
      const std::string address = "127.0.0." + std::to_string(2 + i);
      const LoggerSpec spec{std::to_string(101 + i), rules[i]};
      sims_.push_back(std::make_unique<simlogger::SimLoggerWithFtp>(clustertest::clusterLoggerScript(spec), address));
      records_.push_back(clienttest::recordOf(*sims_.back(), address, "logger" + spec.mainboardNumber,
                                              spec.mainboardNumber));
    }
    // The plain records point into the records: taken once these stay where they are.
    for (const clienttest::LoggerRecord& r : records_) plain_.push_back(r.plain);
    client_.emplace();
    host_.emplace(**client_);
    if (plain_.size() == 1) {
      client().setDevice(&plain_[0]);
    } else {
      const QLXClusterList cluster{static_cast<uint8_t>(plain_.size()), plain_.data()};
      client().setQLXCluster(&cluster);
    }
    ASSERT_EQ(functions().connectLoggerKA(0), 1) << lastError(client());
    host_->log.take();
  }
  // The client disconnects (so that no logger keeps a login) and goes before its loggers.
  void stop() {
    if (client_) client().disconnectLogger();
    host_.reset();
    client_.reset();
    plain_.clear();
    records_.clear();
    sims_.clear();
  }

  IKRNXClient& client() { return client_->client(); }
  IKRNXFunctions& functions() { return client_->functions(); }
  KRNXClient& object() { return **client_; }
  Host& host() { return *host_; }
  QLXMember& member(size_t i) {
    return *std::next(object().session().members()->begin(), static_cast<std::ptrdiff_t>(i))->get();
  }
  simlogger::SimLoggerWithFtp& sim(size_t i) { return *sims_.at(i); }

  // The payloads (hex) of the requests of the ID that the i-th logger got. A status request goes
  // last and returns after its answer, so everything the client sent before is recorded.
  std::vector<std::string> payloads(size_t i, uint8_t id) {
    if (member(i).isConnected()) member(i).getLoggerCommunication().getLoggerStatus();
    std::vector<std::string> found;
    for (const ReceivedRecord& r : simlogger::requestsOf(sim(i).logger().records())) {
      if (r.protocolId() == id) found.push_back(hexOf(r.payload()));
    }
    return found;
  }
  // Which loggers got a request of the ID, as a text of 0 and 1 per logger ("101").
  std::string reached(uint8_t id) {
    std::string marks;
    for (size_t i = 0; i < sims_.size(); ++i) marks += payloads(i, id).empty() ? '0' : '1';
    return marks;
  }
  // Runs the body on another thread while this one holds the client lock.
  template <class Body>
  auto whileBusy(Body body) {
    const ClientSession::Lock lock(object().session());
    return std::async(std::launch::async, body).get();
  }

 private:
  std::vector<std::unique_ptr<simlogger::SimLoggerWithFtp>> sims_;
  std::vector<clienttest::LoggerRecord> records_;
  std::vector<OnlineLoggerInfo> plain_;
  std::optional<ClientHandle> client_;
  std::optional<Host> host_;
};

// Rules that have the logger write a file into its FTP tree when it is asked for its mainboard
// number, which every member does as it connects.
std::string servesFile(const std::string& mainboardNumber, const std::string& path, const std::string& text) {
  return "request 0x40 write " + path + " text " + text + " ; ok " + membertest::text16(mainboardNumber) + "\n";
}

// ---- single files ----------------------------------------------------------------------------

TEST_F(LoggerQueries, FilesMoveBetweenTheHostAndTheLoggerOfTheirNumber) {
  start({servesFile("101", "/tmp/a.txt", "from-101"), servesFile("102", "/tmp/a.txt", "from-102"), ""});
  const std::string local = dir.file("a.txt");
  const struct Case {
    const char* name;
    uint32_t number;
    int32_t result;
    std::string content;
  } downloads[] = {{"second logger", 102, 1, "from-102"}, {"first logger", 101, 1, "from-101"},
                   {"no logger of that number", 999, 0, ""}, {"file missing on the logger", 103, 0, ""}};
  for (const Case& c : downloads) {
    SCOPED_TRACE(c.name);
    fs::remove(local);
    EXPECT_EQ(functions().downloadFile("/tmp/a.txt", local.c_str(), c.number), c.result);
    EXPECT_EQ(fs::exists(local) ? testsupport::readFile(local) : "", c.content);
    EXPECT_FALSE(fs::exists(local + ".tmp"));
  }
  // Transfers leave their reasons in the logger's connection, not in the client.
  EXPECT_EQ(lastError(client()), "0 ");

  testsupport::writeFile(dir.file("up.txt"), "to-103");
  EXPECT_EQ(functions().uploadFile(dir.file("up.txt").c_str(), "/tmp/up.txt", 103), 1);
  EXPECT_EQ(sim(2).fileContent("/tmp/up.txt"), "to-103");
  EXPECT_EQ(sim(1).fileContent("/tmp/up.txt"), "");
  EXPECT_EQ(functions().uploadFile(dir.file("up.txt").c_str(), "/tmp/up.txt", 999), 0);
  EXPECT_EQ(functions().uploadFile(dir.file("missing.txt").c_str(), "/tmp/x.txt", 101), 0);

  const struct {
    const char* path;
    uint32_t number;
    int32_t result;
  } checks[] = {{"/tmp/up.txt", 103, 1}, {"/tmp/up.txt", 102, 0}, {"/tmp/a.txt", 101, 1}, {"/tmp/up.txt", 999, -1},
                {"/no/such/folder/x", 101, -1}};
  for (const auto& c : checks) {
    EXPECT_EQ(functions().fileExists(c.path, c.number), c.result) << c.path << " " << c.number;
  }

  EXPECT_EQ(functions().downloadFile(nullptr, local.c_str(), 101), 0);
  EXPECT_EQ(lastError(client()), "47 Invalid parameter\nNo path given");
  EXPECT_EQ(functions().fileExists(nullptr, 101), -1);
}

TEST_F(LoggerQueries, ASingleLoggerTakesEveryNumber) {
  start({servesFile("101", "/tmp/a.txt", "only")});
  const std::string local = dir.file("a.txt");
  EXPECT_EQ(functions().downloadFile("/tmp/a.txt", local.c_str(), 4711), 1);
  EXPECT_EQ(testsupport::readFile(local), "only");
  EXPECT_EQ(functions().fileExists("/tmp/a.txt", 0), 1);
}

// ---- archives ----------------------------------------------------------------------------------

TEST_F(LoggerQueries, ArchivesExtractIntoTheirFolderAskingTheListeners) {
  ClientHandle client;
  Host host(*client);
  const std::string plain = membertest::makeZip(dir, dir.file("plain.zip"), {"a.txt:=A", "sub/b.txt:=B"});
  const std::string hostile = membertest::makeZip(dir, dir.file("hostile.zip"), {"../outside.txt:=X"});
  const std::string locked = dir.file("locked.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(locked, "zip", "s3cret", {{"c.txt", "C"}}));
  const std::string target = dir.str() + "/target";

  EXPECT_EQ(client.functions().extractArchive(plain.c_str(), target.c_str()), 1);
  EXPECT_EQ(testsupport::readFile(target + "/sub/b.txt"), "B");

  // A file that exists: the listeners decide (nobody answering keeps each one and fails).
  testsupport::writeFile(target + "/a.txt", "old");
  EXPECT_EQ(client.functions().extractArchive(plain.c_str(), target.c_str()), 0);
  EXPECT_EQ(testsupport::readFile(target + "/a.txt"), "old");
  EXPECT_EQ(host.heard("onFileExists"),
            (std::vector<std::string>{"onFileExists " + target + "/a.txt", "onFileExists " + target + "/sub/b.txt"}));
  host.answer("onFileExists", "1");
  EXPECT_EQ(client.functions().extractArchive(plain.c_str(), target.c_str()), 1);
  EXPECT_EQ(testsupport::readFile(target + "/a.txt"), "A");

  // Names that lead out of the folder are refused.
  EXPECT_EQ(client.functions().extractArchive(hostile.c_str(), target.c_str()), 0);
  EXPECT_FALSE(fs::exists(dir.str() + "/outside.txt"));

  // A password is asked for once; the listener's answer opens the archive.
  EXPECT_EQ(client.functions().extractArchive(locked.c_str(), target.c_str()), 0);
  EXPECT_EQ(host.heard("onPasswordRequest"), std::vector<std::string>{"onPasswordRequest 1"});
  host.answer("onPasswordRequest", "s3cret");
  EXPECT_EQ(client.functions().extractArchive(locked.c_str(), target.c_str()), 1);
  EXPECT_EQ(testsupport::readFile(target + "/c.txt"), "C");

  EXPECT_EQ(client.functions().extractArchive(dir.file("none.zip").c_str(), target.c_str()), 0);
  EXPECT_EQ(client.functions().extractArchive(nullptr, target.c_str()), 0);
  EXPECT_EQ(lastError(client.client()), "47 Invalid parameter\nNo archive or target folder given");
}

TEST_F(LoggerQueries, ArchiveListenerMayUseTheClientWhileAsked) {
  ClientHandle client;
  Host host(*client);
  const std::string plain = membertest::makeZip(dir, dir.file("plain.zip"), {"a.txt:=A"});
  const std::string target = dir.str() + "/target";
  testsupport::writeFile(target + "/a.txt", "old");
  host.answer("onFileExists", "1");
  // Without loggers the versions are answered at once, unless the client lock is taken.
  int32_t inner = -1;
  host.listener.during = [&](const std::string& operation) {
    if (operation == "onFileExists") inner = client.client().getVersions(nullptr);
  };
  EXPECT_EQ(client.functions().extractArchive(plain.c_str(), target.c_str()), 1);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(client.client().getLastError().code, 0);
}

// ---- key libraries, seed and key, password files -------------------------------------------------

TEST_F(LoggerQueries, KeyLibrariesAreCopiedAndListedOnTheLoggerOfTheirNumber) {
  start({"request 0x37 ok | error 4 copy failed\nrequest 0x36 ok " + membertest::text16("a.dll\nb.dll") +
             " | error 4 no list\n",
         ""});
  EXPECT_EQ(functions().cpyDLLsToWine(1, "ab", 101), 1);
  EXPECT_EQ(payloads(0, 0x37), std::vector<std::string>{"01026162"});
  EXPECT_EQ(functions().cpyDLLsToWine(-1, "", 101), 0);
  EXPECT_EQ(payloads(0, 0x37).back(), "ff00");
  EXPECT_EQ(lastError(client()), clienttest::requestFailedOn(101, "copy failed"));
  EXPECT_EQ(functions().cpyDLLsToWine(1, "ab", 999), 0);
  EXPECT_EQ(functions().cpyDLLsToWine(300, "ab", 101), 0);
  EXPECT_EQ(lastError(client()), "47 Invalid parameter\nSelector 300 does not fit the request's one byte");
  EXPECT_EQ(reached(0x37), "10");

  const char* list = functions().getWineDLLList(101);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list, "a.dll\nb.dll");
  EXPECT_EQ(functions().getWineDLLList(101), nullptr);
  EXPECT_STREQ(list, "a.dll\nb.dll") << "a failure keeps the text handed out before";
  EXPECT_EQ(functions().getWineDLLList(999), nullptr);
  EXPECT_EQ(lastError(client()), "0 ");
}

TEST_F(LoggerQueries, KeyForASeedComesFromTheLoggerAndNeitherReachesTheLog) {
  const std::string seed(40, 'Z');
  const std::string key = "K3Y!";
  start({"request 0x2b ok " + membertest::text8("ecu") + "07" + "04" + hexOf(key) + " | keyerror 7 3 bad seed\n"});
  testsupport::LogCapture log;
  EXPECT_EQ(functions().getSeedKeyErrorType(), 255);
  const char* got = functions().getKeyForSeed("ecu", 7, 5, seed.c_str(), 101);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got), key);
  EXPECT_EQ(payloads(0, 0x2b), std::vector<std::string>{membertest::text8("ecu") + "0705" + "28" + hexOf(seed)});
  EXPECT_EQ(functions().getKeyForSeed("ecu", 7, 5, seed.c_str(), 101), nullptr);
  EXPECT_EQ(functions().getSeedKeyErrorType(), 3);
  // A number of no member changes nothing.
  start({"", ""});
  EXPECT_EQ(functions().getKeyForSeed("ecu", 7, 5, seed.c_str(), 999), nullptr);
  EXPECT_EQ(functions().getSeedKeyErrorType(), 255);
  EXPECT_EQ(functions().getKeyForSeed(nullptr, 7, 5, seed.c_str(), 101), nullptr);
  EXPECT_EQ(lastError(client()), "47 Invalid parameter\nNo name or seed given");
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("ZZZZ"), std::string::npos) << line;
    EXPECT_EQ(line.find(key), std::string::npos) << line;
  }
}

TEST_F(LoggerQueries, PasswordFileIsUploadedAndHandedToTheLoggerWithTheRightToChangePasswords) {
  const std::string inactive = membertest::pwXml(false, "adm1n", "");
  const std::string served = dir.file("served.xml");
  testsupport::writeFile(served, inactive);
  const std::string newFile = dir.file("new.xml");
  testsupport::writeFile(newFile, membertest::pwXml(true, "n3w", ""));
  const struct Case {
    const char* name;
    std::string rules;  // of the second logger
    int32_t number;
    int32_t result;
    std::string uploaded;
    std::string error;
  } cases[] = {
      {"inactive protection grants the right", membertest::passwordFileAt(served, uint32_t(inactive.size())) +
                                                   "request 0x4d ok\n",
       102, 1, membertest::pwXml(true, "n3w", ""), "0 "},
      {"no password file: a login is needed and none comes", "request 0x4d ok\n", 102, 0, "",
       "65 Device logger102:No permission for this action"},
      {"the logger refuses", membertest::passwordFileAt(served, uint32_t(inactive.size())) +
                                 "request 0x4d error 4 denied\n",
       102, 0, membertest::pwXml(true, "n3w", ""), clienttest::requestFailedOn(102, "denied")},
      {"no logger of that number", "", 999, 0, "", "0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start({"", c.rules});
    testsupport::LogCapture log;
    EXPECT_EQ(client().setPwdFile(newFile.c_str(), c.number), c.result);
    EXPECT_EQ(sim(1).fileContent("/tmp/PwdFile.xml"), c.uploaded);
    EXPECT_EQ(payloads(1, 0x4d).size(), c.uploaded.empty() ? 0u : 1u);
    EXPECT_EQ(lastError(client()), c.error);
    EXPECT_TRUE(log.contains("[KRNXClient::setPwdFile] set Password file"));
  }
  EXPECT_EQ(client().setPwdFile(nullptr, 101), 0);
  EXPECT_EQ(lastError(client()), "47 Invalid parameter\nNo password file given");
}

TEST_F(LoggerQueries, FileOperationsOfAClientWithoutConnectionFail) {
  ClientHandle nowhere;
  LoggerConnectionInfo info;
  info.mainboardNumber = "101";
  const clienttest::LoggerRecord record(info);
  nowhere.client().setDevice(&record.plain);
  EXPECT_EQ(nowhere.client().setPwdFile(dir.file("x.xml").c_str(), 101), 0);
  EXPECT_EQ(lastError(nowhere.client()), "2 Logger not connected");
  ClientHandle bare;
  EXPECT_EQ(bare.functions().downloadFile("/a", dir.file("a").c_str(), 1), 0);
  EXPECT_EQ(bare.functions().fileExists("/a", 1), -1);
  EXPECT_EQ(bare.functions().getWineDLLList(1), nullptr);
  EXPECT_EQ(bare.client().synchronizeRdb(), 0);
  EXPECT_EQ(lastError(bare.client()),
            "29 Invalid function call (wrong instance initialization)\n"
            "Invalid function call (wrong instance initialization)");
}

// ---- versions ------------------------------------------------------------------------------------

TEST_F(LoggerQueries, VersionsPerMemberAndAsOneText) {
  const auto versions = [](const std::string& text) { return "request 0x0c ok " + membertest::text16(text) + "\n"; };
  start({versions("mb SN=101;System SW=4.2.0.901;ext HWVariant=5"), versions("mb SN=102;System SW=4.2.0.902"),
         versions("mb SN=103;System SW=4.2.0.903")});
  MemberValueRecord records[3]{};
  EXPECT_EQ(client().getVersions(records), 1);
  const std::string numbers[] = {"101", "102", "103"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(records[i].mainboardNumber, numbers[i].c_str());
    EXPECT_NE(std::string(records[i].value).find("System SW=4.2.0.90" + std::to_string(i + 1)), std::string::npos)
        << records[i].value;
  }
  // Other queries leave the records' texts alone.
  EXPECT_STREQ(client().getFWVersion(), "4.2.0.901");
  EXPECT_EQ(object().getExtHWVariant(), 5);
  EXPECT_NE(std::string(records[2].value).find("System SW=4.2.0.903"), std::string::npos);

  const std::string text = functions().getVersionString();
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("|10", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 3u) << text;
  EXPECT_EQ(text.rfind("mb SN=101", 0), 0u) << text;
  EXPECT_LT(text.find("System SW=4.2.0.901"), text.find("|101")) << text;
  EXPECT_LT(text.find("System SW=4.2.0.902"), text.find("|102")) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "|103");
  EXPECT_EQ(client().getVersions(nullptr), 0);
  EXPECT_EQ(lastError(client()), "47 Invalid parameter\nNo records given");
}

TEST_F(LoggerQueries, OneMemberWithoutVersionsEmptiesTheVersionsText) {
  start({"", "request 0x0c error2 4 none\n"});
  EXPECT_STREQ(functions().getVersionString(), "");
  EXPECT_STREQ(client().getFWVersion(), "");
  EXPECT_EQ(object().getExtHWVariant(), 0);
}

TEST_F(LoggerQueries, TraceVersionIsTheFirstAnyMemberGives) {
  start({"request 0x7d error 4 none\n", "request 0x7d ok " + membertest::text8("QDT 4.1") + "\n", ""});
  EXPECT_STREQ(client().getQDTVersion(), "QDT 4.1");
  EXPECT_EQ(reached(0x7d), "110");
  EXPECT_EQ(lastError(client()), "0 ");
}

// No logger tells its version: no text, and the first logger's reason.
TEST_F(LoggerQueries, TraceVersionNoLoggerGivesNamesTheFirstLoggersReason) {
  start({"request 0x7d error 4 none\n", "request 0x7d error 4 later\n", "request 0x7d error 4 later\n"});
  EXPECT_STREQ(client().getQDTVersion(), "");
  EXPECT_EQ(lastError(client()), clienttest::requestFailedOn(101, "none"));
}

// ---- diagnosis, status, log texts, time zone, logging ----------------------------------------------

TEST_F(LoggerQueries, DiagnosisSignalsAnswerAlsoWhileAnotherOperationRuns) {
  start({"request 0x15 ok 0002 3432 | error2 4 no signal\nrequest 0x16 ok 0007 613d313b623d32\n"});
  const char* signal = whileBusy([this] { return functions().getDiagSignal("Vbat"); });
  ASSERT_NE(signal, nullptr);
  EXPECT_STREQ(signal, "42");
  EXPECT_EQ(payloads(0, 0x15), std::vector<std::string>{membertest::text8("Vbat")});
  EXPECT_STREQ(whileBusy([this] { return functions().getAllDiagSignals(); }), "a=1;b=2");
  EXPECT_EQ(functions().getDiagSignal("Vbat"), nullptr);
  EXPECT_STREQ(signal, "42") << "a failure keeps the text handed out before";
  EXPECT_EQ(lastError(client()), clienttest::requestFailedOn(101, "no signal")) << "the reason kept by the device";
  EXPECT_EQ(functions().getDiagSignal(nullptr), nullptr);
  EXPECT_EQ(lastError(client()), "47 Invalid parameter\nNo signal name given");
}

TEST_F(LoggerQueries, ClusterDiagnosisNamesItsLoggerByAddress) {
  start({"request 0x16 ok 0001 61\n", "request 0x15 ok 0002 3432\nrequest 0x16 ok 0001 62\n",
         "request 0x16 ok 0001 63\n"});
  EXPECT_STREQ(functions().getDiagSignal("Vbat|127.0.0.3"), "42");
  EXPECT_EQ(reached(0x15), "010");
  EXPECT_STREQ(functions().getAllDiagSignals(), "127.0.0.2|a;127.0.0.3|b;127.0.0.4|c");
}

TEST_F(LoggerQueries, StatusOfOneLoggerAndNoneOfACluster) {
  start({"request 0x17 ok 2a | error 4 busy\n"});
  EXPECT_EQ(functions().getLoggerStatus(), 42);
  EXPECT_EQ(functions().getLoggerStatus(), -1);
  EXPECT_EQ(lastError(client()), clienttest::requestFailedOn(101, "busy"));
  start({"", ""});
  EXPECT_EQ(functions().getLoggerStatus(), -1);
  EXPECT_EQ(lastError(client()), "94 Function not available\nNot supported in QLX");
}

TEST_F(LoggerQueries, LogTextGoesToEveryLoggerEvenAfterOneFailed) {
  start({"request 0x26 ok\n", "request 0x26 error 4 full\n", "request 0x26 ok\n"});
  EXPECT_EQ(functions().writeLogText("hello"), 0);
  EXPECT_EQ(reached(0x26), "111");
  EXPECT_EQ(payloads(2, 0x26), std::vector<std::string>{membertest::text8("hello")});
  // The loggers keep their reasons: the client records none.
  EXPECT_EQ(lastError(client()), "0 ");
  // A text its length byte cannot carry is refused before anything is sent.
  EXPECT_EQ(functions().writeLogText(std::string(256, 'x').c_str()), 0);
  EXPECT_EQ(payloads(0, 0x26).size(), 1u);
  EXPECT_EQ(functions().writeLogText(nullptr), 0);
  EXPECT_EQ(lastError(client()), "47 Invalid parameter\nNo text given");
}

// The zone not known yet is read when asked for; once known it is kept, and a read that fails
// keeps it: every failure names the logger and its reason.
TEST_F(LoggerQueries, TimeZoneIsReadFromTheLoggerAndThenKept) {
  start({"request 0x35 error 4 not yet | ok " + membertest::text8("CET-1CEST") + " | error 4 none\n"});
  EXPECT_STREQ(functions().getCurrentLoggerTimeZone(), "");
  EXPECT_EQ(lastError(client()), clienttest::requestFailedOn(101, "not yet"));
  EXPECT_STREQ(functions().getCurrentLoggerTimeZone(), "CET-1CEST");
  EXPECT_EQ(lastError(client()), "0 ");
  EXPECT_STREQ(whileBusy([this] { return functions().getCurrentLoggerTimeZone(); }), "CET-1CEST");
  EXPECT_EQ(payloads(0, 0x35).size(), 2u);
  EXPECT_STREQ(functions().readCurrentTimeZone(), "CET-1CEST");
  EXPECT_EQ(lastError(client()), clienttest::requestFailedOn(101, "none"));
  EXPECT_STREQ(functions().getCurrentLoggerTimeZone(), "CET-1CEST");
  EXPECT_EQ(payloads(0, 0x35).size(), 3u);
}

TEST_F(LoggerQueries, DataLoggingStopsAndStartsOnTheLogger) {
  start({"request 0x02 ok | error 4 busy\nrequest 0x01 ok\n"});
  EXPECT_TRUE(object().stopDataLogging());
  EXPECT_TRUE(object().startDataLogging());
  EXPECT_FALSE(object().stopDataLogging());
  EXPECT_EQ(payloads(0, 0x02).size(), 2u);
  EXPECT_EQ(payloads(0, 0x01).size(), 1u);
}

TEST_F(LoggerQueries, DatabaseSynchronisesOnlineAndNeedsNothingOffline) {
  // The pauses after closing the trace files take a tenth of their time.
  platform::FastClock fast(10.0);
  const platform::ScopedClock clock(fast);
  const membertest::HiddenSettingsFile hidden{dir, "recoverCorruptFiles=false\n"};
  const std::string rdb = membertest::makeRdb(dir.file("logger/rdb.sqlite"), 1, {{2, "b2.qdt"}}, 3);
  const std::string prepare = "prepare 1 /tmp/rdb.sqlite from " + rdb;
  start({membertest::initialisationRules(dir, "", rdb) + "request 0x08 ok\n" + "request 0x09 " + prepare + " | " +
         prepare + " | error 4 no database\n"});
  EXPECT_EQ(client().synchronizeRdb(), 0);
  EXPECT_EQ(lastError(client()),
            "29 Invalid function call (wrong instance initialization)\n"
            "Invalid function call (wrong instance initialization)");
  ASSERT_EQ(client().initialize(), 1) << lastError(client());
  const size_t before = payloads(0, 0x09).size();
  EXPECT_EQ(client().synchronizeRdb(), 1) << lastError(client());
  EXPECT_EQ(client().synchronizeRdb(), 0);
  EXPECT_EQ(client().getLastError().code, 19);
  EXPECT_EQ(payloads(0, 0x09).size(), before + 2);
  // Offline: nothing to ask.
  object().session().setInitState(2);
  EXPECT_EQ(client().synchronizeRdb(), 1);
  EXPECT_EQ(payloads(0, 0x09).size(), before + 2);
  stop();
}

// ---- the image of an offline data set ---------------------------------------------------------------

TEST_F(LoggerQueries, ImageOfAnOfflineSetNamesItsPathsAndLists) {
  const std::string set = clienttest::makeOfflineSet(dir.str() + "/set/", clienttest::loggerNamed("Bench car"));
  ClientHandle client;
  EXPECT_STREQ(client.client().getReferenceDataBasePath(), "");
  EXPECT_EQ(client.client().getEventList(), nullptr);
  ASSERT_EQ(client.client().setOfflineData(set.c_str()), 1);
  ASSERT_EQ(client.client().initialize(), 1) << lastError(client.client());
  IImage* image = client->session().deviceInterface()->getDeviceImage();
  EXPECT_STREQ(client.client().getReferenceDataBasePath(), image->getRdbFile().c_str());
  EXPECT_STREQ(client.client().getConfigPath(), image->getEtcDir().c_str());
  EXPECT_STREQ(client.client().getDeviceName(), "Bench car");
  EXPECT_STREQ(client.functions().getQLXName(), "Bench car");
  EXPECT_STREQ(client.client().getFWVersion(), "4.2.0.901");

  MemberValueRecord records[2] = {{"77", nullptr}, {"no number", nullptr}};
  EXPECT_EQ(client.functions().getConfigPaths(records, 2), 1);
  EXPECT_STREQ(records[0].value, image->getEtcDir().c_str());
  EXPECT_STREQ(records[1].value, image->getEtcDir().c_str()) << "a single logger answers number 0 too";

  const IRdbEventList* events = client.client().getEventList();
  const IRdbTraceBlockList* blocks = client.client().getTraceBlockList();
  ASSERT_NE(events, nullptr);
  ASSERT_NE(blocks, nullptr);
  EXPECT_EQ(events->getSize(), 2u);
  EXPECT_EQ(blocks->getSize(), 1u);
  // The lists handed out stay until the next call, also when the client is set up anew.
  LoggerConnectionInfo other;
  other.mainboardNumber = "5";
  const clienttest::LoggerRecord record(other);
  client.client().setDevice(&record.plain);
  EXPECT_EQ(events->getSize(), 2u);
  EXPECT_EQ(blocks->getSize(), 1u);
  EXPECT_NE(client.client().getEventList(), nullptr);
}

TEST_F(LoggerQueries, ClusterNamesAndConfigurationPathsComeFromEachMembersImage) {
  start({"", "", ""});
  const std::string names[] = {"Car one", "Car two", "Car three"};
  std::vector<std::string> folders;
  for (size_t i = 0; i < 3; ++i) {
    auto image = std::make_shared<KRNXDeviceImage>(nullptr);
    image->setTempBaseDir(dir.str() + "/images/");
    const std::string set = dir.str() + "/set" + std::to_string(i) + "/";
    ASSERT_TRUE(image->init(clienttest::makeOfflineSet(set, clienttest::loggerNamed(names[i])), 0).ok());
    folders.push_back(image->getEtcDir());
    member(i).setDeviceImage(image);
  }
  EXPECT_STREQ(client().getDeviceName(), "Car one;Car two;Car three");

  MemberValueRecord records[3] = {{"103", nullptr}, {"101", nullptr}, {"999", nullptr}};
  EXPECT_EQ(functions().getConfigPaths(records, 2), 1);
  EXPECT_STREQ(records[0].value, folders[2].c_str());
  EXPECT_STREQ(records[1].value, folders[0].c_str());
  // A number of no member ends the walk; the records before keep their paths.
  records[0].value = nullptr;
  MemberValueRecord walk[2] = {{"102", nullptr}, {"999", nullptr}};
  EXPECT_EQ(functions().getConfigPaths(walk, 2), 0);
  EXPECT_STREQ(walk[0].value, folders[1].c_str());
  EXPECT_EQ(walk[1].value, nullptr);
  EXPECT_EQ(functions().getConfigPaths(nullptr, 1), 0);
  EXPECT_EQ(lastError(client()), "47 Invalid parameter\nNo records given");
}

// ---- results kept for other operations ----------------------------------------------------------------

TEST_F(LoggerQueries, ResultsOfOtherOperationsAreHandedOutAsStored) {
  ClientHandle client;
  ClientSession& session = client->session();
  EXPECT_EQ(client.client().getFalseMeasureSignals(), &session.falseMeasureSignals());
  EXPECT_EQ(client.functions().getXCPEventChannelsFromLogger(), &session.xcpEventChannels());
  session.liveDownloadMaxBlockId().store(77);
  session.liveDownloadMaxBlockEndTime().store(88);
  EXPECT_EQ(client.functions().getLiveDownloadMaxBlockId(), 77u);
  EXPECT_EQ(client.functions().getLiveDownloadMaxBlockEndTime(), 88u);
  {
    const ClientSession::Lock lock(session);
    session.lastDownloadedOfflinePath() = "/data/first";
  }
  const char* first = client.functions().getLastDownloadedOfflinePath();
  EXPECT_STREQ(first, "/data/first");
  // While a download holds the client it may be writing the path: the last one is the answer.
  const ClientSession::Lock lock(session);
  session.lastDownloadedOfflinePath() = "/data/second";
  EXPECT_STREQ(std::async(std::launch::async, [&] { return client.functions().getLastDownloadedOfflinePath(); }).get(),
               "/data/first");
}

}  // namespace
}  // namespace ClientLoggerQueriesTest

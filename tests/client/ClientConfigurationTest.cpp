// The client's configuration operations against the simulated loggers (one, and a cluster of
// three on 127.0.0.2-4): the configuration saved as an archive and read back by Python's
// zipfile, the archives installed through each logger's FTP tree, the refusals that come before
// any upload, an upload cut off on one logger of three, and the reset to the defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "clientops/LoggerConfiguration.h"
#include "device/OfflineSetSupport.h"
#include "support/LogCapture.h"

namespace ClientConfigurationTest {
namespace {

namespace fs = std::filesystem;
using clienttest::lastError;

// The client's last error (read once: reading clears it) as its code and the detail after the
// code's own text.
std::pair<int32_t, std::string> lastCodeAndDetail(IKRNXClient& client) {
  const ErrorInfo info = client.getLastError();
  const std::string text = info.text;
  const size_t line = text.find('\n');
  return {info.code, line == std::string::npos ? std::string() : text.substr(line + 1)};
}

std::string offlineZipScript() { return std::string(std::getenv("KRNX_SOURCE_DIR")) + "/tests/support/offlinezip.py"; }

// The rules of every logger: its configuration archive, reconfiguration and reset accepted.
std::string configurationRules(const testsupport::TempDir& dir, const std::string& mainboardNumber) {
  const std::string zip = offlineset::makeZip(
      dir, dir.file("served/config" + mainboardNumber + ".zip"),
      {"etc/:=", "etc/General.xml:=<General logger=\"" + mainboardNumber + "\"/>", "etc/HighSpeedCAN.xml:=<CAN/>"});
  return "request 0x0b prepare 1 /tmp/config.zip from " + zip + "\nrequest 0x07 ok\nrequest 0x2e ok\n";
}

class ClientConfiguration : public clienttest::ClientTest {
 protected:
  // `own` rules of the i-th logger follow (and replace) the common ones; `master` is the index
  // of the cluster's WLAN master (none: -1).
  void start(size_t count, const std::vector<std::string>& own = {}, int master = -1) {
    stop();
    std::vector<clustertest::LoggerSpec> specs = clienttest::threeSpecs();
    specs.resize(count);
    for (size_t i = 0; i < count; ++i) {
      specs[i].extraRules = configurationRules(dir, specs[i].mainboardNumber) + (i < own.size() ? own[i] : "");
      specs[i].master = static_cast<int>(i) == master;
    }
    loggers_.emplace(specs);
    client_.emplace();
    plain_ = loggers_->plain();
    if (count == 1) {
      client().setDevice(&plain_[0]);
    } else {
      const QLXClusterList cluster{static_cast<uint8_t>(count), plain_.data()};
      client().setQLXCluster(&cluster);
    }
    ASSERT_EQ((*client_)->connectLoggerKA(0), 1) << lastError(client());
  }
  void stop() {
    if (client_) client().disconnectLogger();
    client_.reset();
    loggers_.reset();
  }
  ~ClientConfiguration() override { stop(); }

  IKRNXClient& client() { return client_->client(); }
  KRNXClient& object() { return **client_; }
  clienttest::SimLoggers& loggers() { return *loggers_; }
  QLXMember& member(size_t i) {
    return *std::next(object().session().members()->begin(), static_cast<std::ptrdiff_t>(i))->get();
  }

  // The reconfiguration requests the i-th logger got: the path on the logger and the display
  // text, as the request's layout carries them (type, flags, length, path[, length, text]).
  std::vector<std::pair<std::string, std::string>> reconfigurations(size_t i) {
    if (member(i).isConnected()) member(i).getLoggerCommunication().getLoggerStatus();
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& r : simlogger::requestsOf(loggers().logger(i).records())) {
      if (r.protocolId() != 0x07) continue;
      const std::vector<uint8_t> p = r.payload();
      EXPECT_GE(p.size(), 3u);
      if (p.size() < 3) continue;
      EXPECT_EQ(p[0], 1) << "a zip archive";
      const size_t pathEnd = 3 + p[2];
      EXPECT_LE(pathEnd, p.size());
      if (pathEnd > p.size()) continue;
      std::string text;
      if (pathEnd < p.size()) text.assign(p.begin() + static_cast<std::ptrdiff_t>(pathEnd) + 1, p.end());
      found.emplace_back(std::string(p.begin() + 3, p.begin() + static_cast<std::ptrdiff_t>(pathEnd)), text);
    }
    return found;
  }
  size_t requestCount(size_t i, uint8_t id) {
    if (member(i).isConnected()) member(i).getLoggerCommunication().getLoggerStatus();
    size_t n = 0;
    for (const auto& r : simlogger::requestsOf(loggers().logger(i).records())) n += r.protocolId() == id ? 1 : 0;
    return n;
  }
  bool anyUpload(size_t i) {
    for (const std::string& c : loggers().ftp(i).commands()) {
      if (c.rfind("STOR", 0) == 0) return true;
    }
    return false;
  }
  // Entries of an archive as Python's zipfile lists them (CRCs checked).
  std::vector<std::string> entries(const std::string& zip) {
    std::string listing;
    EXPECT_EQ(testsupport::runPython(dir, "'" + offlineZipScript() + "' check '" + zip + "'", &listing), 0) << listing;
    std::vector<std::string> names;
    size_t begin = 0;
    while (begin < listing.size()) {
      size_t end = listing.find('\n', begin);
      if (end == std::string::npos) end = listing.size();
      const std::string line = listing.substr(begin, end - begin);
      names.push_back(line.substr(0, line.find('\t')));
      begin = end + 1;
    }
    return names;
  }
  std::string entry(const std::string& zip, const std::string& name) {
    std::string bytes;
    EXPECT_EQ(testsupport::runPython(dir, "'" + offlineZipScript() + "' read '" + zip + "' '" + name + "'", &bytes), 0);
    return bytes;
  }

  // Pairs as a host builds them: the logger record of each archive's logger.
  struct Pairs {
    std::vector<std::string> numbers;
    std::vector<std::string> archives;
    std::vector<LoggerConfigurationPair> plain;
    Pairs(const std::vector<std::string>& n, const std::vector<std::string>& a) : numbers(n), archives(a) {
      for (size_t i = 0; i < numbers.size(); ++i) {
        LoggerConfigurationPair pair{};
        pair.logger.mainboardNumber = numbers[i].c_str();
        pair.archivePath = archives[i].c_str();
        plain.push_back(pair);
      }
    }
  };

 private:
  std::optional<clienttest::SimLoggers> loggers_;
  std::vector<OnlineLoggerInfo> plain_;
  std::optional<clienttest::ClientHandle> client_;
};

// Saved, then installed again: a single logger's archive goes back to it as it is; a cluster's
// archive holds one archive per logger, and each goes back to its own logger.
TEST_F(ClientConfiguration, SavedConfigurationGoesBackToEveryLogger) {
  for (size_t count : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(count) + " loggers");
    start(count, {}, count == 3 ? 1 : -1);
    const std::string saved = dir.file("saved" + std::to_string(count) + ".zip");
    ASSERT_EQ(object().getConfig(saved.c_str()), 1) << lastError(client());
    const std::vector<std::string> names = entries(saved);
    std::vector<std::string> archives;
    if (count == 1) {
      for (const char* expected : {"etc/General.xml", "etc/HighSpeedCAN.xml", "versions.txt"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
      }
      archives.push_back(saved);
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"QLXConfig.txt", "DU2Zuz_MBNR_101.zip", "DU2Zuz_MBNR_102.zip",
                                                 "DU2Zuz_MBNR_103.zip"}));
      // Handed over in another order than the members': each still reaches its own logger.
      for (const char* n : {"103", "101", "102"}) {
        const std::string name = "DU2Zuz_MBNR_" + std::string(n) + ".zip";
        archives.push_back(dir.file(name));
        testsupport::writeFile(archives.back(), entry(saved, name));
        EXPECT_EQ(entry(archives.back(), "etc/General.xml"), "<General logger=\"" + std::string(n) + "\"/>");
      }
    }
    const Pairs pairs(count == 1 ? std::vector<std::string>{"101"} : std::vector<std::string>{" 103", "+101", "102x"},
                      archives);
    ASSERT_EQ(object().reconfigLogger(static_cast<int32_t>(count), pairs.plain.data(), "Neue Konfig"), 1)
        << lastError(client());
    for (size_t i = 0; i < count; ++i) {
      const std::string name = count == 1 ? fs::path(saved).filename().string()
                                          : "DU2Zuz_MBNR_" + std::to_string(101 + i) + ".zip";
      EXPECT_EQ(testsupport::readFile(loggers().ftp(i).local("/tmp/" + name)),
                testsupport::readFile(count == 1 ? saved : dir.file(name)));
      const auto requests = reconfigurations(i);
      ASSERT_EQ(requests.size(), 1u) << i;
      EXPECT_EQ(requests[0].first, "/tmp/" + name);
    }
  }
}

// An archive that exists is the host's to decide on: replaced (the new archive under its name),
// kept (error 24, the old file as it was), or the call cancelled (error 49); a target in folders
// not made yet gets them.
TEST_F(ClientConfiguration, AnExistingArchiveIsReplacedKeptOrCancelsAsTheHostAnswers) {
  start(1);
  clienttest::Host host(object());
  const std::string target = dir.file("saved.zip");
  const struct {
    const char* answer;
    int32_t result;
    std::string error;
    bool replaced;
  } cases[] = {{"1", 1, "0 ", true},
               {"0", 0, "49 Aborted by user\ngetConfig: " + target + " exists", false},
               {"-1", 0, "24 File already exists\n" + target, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    testsupport::writeFile(target, "an older archive");
    host.answer("onFileExists", c.answer);
    EXPECT_EQ(object().getConfig(target.c_str()), c.result);
    EXPECT_EQ(lastError(client()), c.error);
    EXPECT_EQ(testsupport::readFile(target) == "an older archive", !c.replaced);
    if (c.replaced) {
      const std::vector<std::string> names = entries(target);
      EXPECT_NE(std::find(names.begin(), names.end(), "etc/General.xml"), names.end());
    }
  }
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".replaced-"), std::string::npos) << entry.path();
  const std::string deeper = dir.file("not/made/yet/saved.zip");
  host.answer("onFileExists", "-1");
  EXPECT_EQ(object().getConfig(deeper.c_str()), 1);
  EXPECT_TRUE(fs::is_regular_file(deeper));
}

// What does not give every logger exactly one archive is refused before any archive leaves the
// PC, and no logger is asked to switch.
TEST_F(ClientConfiguration, PairsThatDoNotCoverEveryLoggerOnceAreRefusedBeforeAnyUpload) {
  start(3);
  const std::string a = dir.file("a.zip");
  testsupport::writeFile(a, "archive");
  const struct Case {
    const char* name;
    std::vector<std::string> numbers;
    std::vector<std::string> archives;
    std::string error;
    std::string logged;
  } cases[] = {
      {"two archives for three loggers", {"101", "102"}, {a, a}, "Number of passed configurations missmatch",
       "KRNXClient was created for 3 members. Only 2 configurations passed"},
      {"a number no logger has", {"101", "104", "102"}, {a, a, a},
       "A configuration was passed for mainboard number 104, which no logger of the client has", ""},
      {"one logger twice, another not at all", {"101", "102", "101"}, {a, a, a},
       "Two configurations passed for the logger with mainboard number 101", ""},
      {"no number stands for the first logger", {"101", "102", "x"}, {a, a, a},
       "Two configurations passed for the logger with mainboard number 0", ""},
      {"an empty archive path", {"101", "102", "103"}, {a, "", a},
       "No configuration archive passed for the logger with mainboard number 102", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture log;
    const Pairs pairs(c.numbers, c.archives);
    EXPECT_EQ(object().reconfigLogger(static_cast<int32_t>(pairs.plain.size()), pairs.plain.data(), nullptr), 0);
    EXPECT_EQ(lastCodeAndDetail(client()), std::make_pair(61, c.error));
    if (!std::string(c.logged).empty()) { EXPECT_EQ(log.count(c.logged), 1u); }
  }
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(anyUpload(i)) << i;
    EXPECT_EQ(requestCount(i, 0x07), 0u) << i;
  }
}

// One logger of three loses its upload half-way: no logger switches, and the last error names
// the logger whose upload failed and those that hold the new archive unused.
TEST_F(ClientConfiguration, UploadCutOffOnOneLoggerSwitchesNoneAndSaysWhereArchivesLie) {
  start(3);
  testsupport::FtpFaults faults;
  faults.dataFaults.push_back({"STOR", "drop", 4000});
  loggers().ftp(1).setFaults(faults);
  std::vector<std::string> archives;
  for (const char* n : {"101", "102", "103"}) {
    archives.push_back(dir.file(std::string("cfg") + n + ".zip"));
    testsupport::writeFile(archives.back(), std::string(200000, n[2]));
  }
  const Pairs pairs({"101", "102", "103"}, archives);
  EXPECT_EQ(object().reconfigLogger(3, pairs.plain.data(), "x"), 0);
  const ErrorInfo error = client().getLastError();
  EXPECT_NE(error.code, 0);
  const std::string text = error.text;
  EXPECT_NE(text.find("No logger was reconfigured: the upload failed on 102. The new configuration lies uploaded "
                      "but not installed on 101, 103."),
            std::string::npos)
      << text;
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(requestCount(i, 0x07), 0u) << i;
  EXPECT_EQ(testsupport::readFile(loggers().ftp(0).local("/tmp/cfg101.zip")), std::string(200000, '1'));
  EXPECT_EQ(testsupport::readFile(loggers().ftp(2).local("/tmp/cfg103.zip")), std::string(200000, '3'));
  EXPECT_LT(fs::file_size(loggers().ftp(1).local("/tmp/cfg102.zip")), 200000u);
}

// A logger that refuses to switch: the others have switched, and the last error says which did.
TEST_F(ClientConfiguration, RefusedSwitchNamesTheLoggersThatDidSwitch) {
  start(3, {"", "request 0x07 error 9 config rejected\n"});
  std::vector<std::string> archives;
  for (const char* n : {"101", "102", "103"}) {
    archives.push_back(dir.file(std::string("c") + n + ".zip"));
    testsupport::writeFile(archives.back(), n);
  }
  const Pairs pairs({"101", "102", "103"}, archives);
  EXPECT_EQ(object().reconfigLogger(3, pairs.plain.data(), nullptr), 0);
  const std::string error = lastError(client());
  EXPECT_NE(error.find("config rejected\nNot reconfigured: 102. Reconfigured: 101, 103."), std::string::npos) << error;
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(reconfigurations(i).size(), 1u) << i;
}

TEST_F(ClientConfiguration, DefaultsAreRestoredInOrderUntilALoggerRefuses) {
  const struct Case {
    const char* name;
    size_t loggers;
    std::vector<std::string> own;
    int32_t result;
    std::string reached;
    std::string error;
  } cases[] = {
      {"one logger", 1, {}, 1, "1", ""},
      {"cluster", 3, {}, 1, "111", ""},
      {"the second refuses: the third is not asked", 3, {"", "request 0x2e error 9 keep it\n"}, 0, "110",
       "keep it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.loggers, c.own);
    EXPECT_EQ(object().setDefaultConfig(), c.result);
    std::string reached;
    for (size_t i = 0; i < c.loggers; ++i) reached += std::to_string(requestCount(i, 0x2e));
    EXPECT_EQ(reached, c.reached);
    const ErrorInfo error = client().getLastError();
    const std::string text = error.text;
    EXPECT_NE(text.find(c.error), std::string::npos) << text;
    EXPECT_EQ(error.code != 0, c.result == 0) << error.code;
  }
}

// Not connected: the check's error 2, and nothing reaches the loggers.
TEST_F(ClientConfiguration, DisconnectedLoggersAreNotTouched) {
  start(1);
  ASSERT_TRUE(loggers().logger(0).command("restart never"));
  ASSERT_TRUE(loggers().logger(0).waitForDown());
  client().disconnectLogger();
  const std::string a = dir.file("a.zip");
  testsupport::writeFile(a, "archive");
  const Pairs pairs({"101"}, {a});
  EXPECT_EQ(object().reconfigLogger(1, pairs.plain.data(), nullptr), 0);
  EXPECT_EQ(client().getLastError().code, 2);
  EXPECT_EQ(object().setDefaultConfig(), 0);
  EXPECT_EQ(client().getLastError().code, 2);
  EXPECT_FALSE(anyUpload(0));
}

// ---- per-logger services -----------------------------------------------------------------------

// Texts behind 2-byte big-endian lengths, as hex for a script's answer.
std::string texts16(const std::vector<std::string>& texts) {
  std::string hex;
  for (const std::string& t : texts) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(t.size() >> 8), static_cast<uint8_t>(t.size())};
    bytes.insert(bytes.end(), t.begin(), t.end());
    hex += simlogger::toHex(bytes.data(), bytes.size());
  }
  return hex;
}

// The texts of the requests of an ID a logger got, read behind their 1-byte length.
std::vector<std::string> requestTexts(const std::vector<simlogger::ReceivedRecord>& records, uint8_t id) {
  std::vector<std::string> texts;
  for (const auto& r : simlogger::requestsOf(records)) {
    if (r.protocolId() != id) continue;
    const std::vector<uint8_t> p = r.payload();
    if (p.empty() || p.size() < 1u + p[0]) {
      ADD_FAILURE() << "short request";
      continue;
    }
    texts.emplace_back(p.begin() + 1, p.begin() + 1 + p[0]);
  }
  return texts;
}

TEST_F(ClientConfiguration, ScriptPackageIsCompiledOnTheFirstLogger) {
  const std::string package = dir.file("script.qrz");
  testsupport::writeFile(package, "print('hi')");
  const std::string compiled = "request 0x63 write /tmp/out/pkg.zip text PKG ; ok " +
                               texts16({"compiled: 0 warnings", "/tmp/out/pkg.zip"}) + "\n";
  const struct Case {
    const char* name;
    std::string rules;
    bool uploadRefused;
    std::string result;
    int32_t code;
    std::string errorPart;
  } cases[] = {
      {"compiled and fetched", compiled, false, "compiled: 0 warnings", 0, ""},
      {"the logger's compiler fails", "request 0x63 status 2 " + texts16({"line 3: syntax"}) + "\n", false,
       "CTP_COMPILE_FAIL", 19, "line 3: syntax"},
      {"the upload is refused", compiled, true, "CTP_SEND_FAIL", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(2, {c.rules, c.rules});
    if (c.uploadRefused) {
      testsupport::FtpFaults faults;
      faults.fail550 = {{"STOR", "*"}};
      loggers().ftp(0).setFaults(faults);
    }
    EXPECT_EQ(std::string(object().compileQRZPackage(package.c_str())), c.result);
    const ErrorInfo error = client().getLastError();
    const std::string text = error.text;
    if (c.code >= 0) {
      EXPECT_EQ(error.code, c.code) << text;
    } else {
      EXPECT_NE(error.code, 0) << text;
    }
    EXPECT_NE(text.find(c.errorPart), std::string::npos) << text;
    // Only the first logger is involved.
    EXPECT_EQ(requestTexts(loggers().logger(0).records(), 0x63).size(), c.uploadRefused ? 0u : 1u);
    EXPECT_EQ(requestCount(1, 0x63), 0u);
    EXPECT_FALSE(anyUpload(1));
    const std::string local = object().getQRZPackage();
    if (c.code == 0) {
      EXPECT_EQ(requestTexts(loggers().logger(0).records(), 0x63), std::vector<std::string>{"/tmp/script.qrz"});
      EXPECT_EQ(testsupport::readFile(local), "PKG");
    } else {
      EXPECT_EQ(local, "");
    }
  }
  // A disconnected client sends nothing.
  start(1, {compiled});
  ASSERT_TRUE(loggers().logger(0).command("restart never"));
  ASSERT_TRUE(loggers().logger(0).waitForDown());
  client().disconnectLogger();
  EXPECT_STREQ(object().compileQRZPackage(package.c_str()), "CTP_NOT_CONNECTED");
  EXPECT_EQ(client().getLastError().code, 2);
  EXPECT_FALSE(anyUpload(0));
}

TEST_F(ClientConfiguration, CertificatesGoToTheLoggerOfTheirNumber) {
  const std::string rules = "request 0x86 ok\nrequest 0x88 ok\nrequest 0x87 ok " + texts16({"a.pem\r\nb.pem\n"}) + "\n";
  const std::string cert = dir.file("wlan.pem");
  testsupport::writeFile(cert, "-----BEGIN CERTIFICATE-----");
  start(2, {rules, rules});
  // No logger of that number: nothing is sent.
  EXPECT_EQ(object().deleteEAPFile(104, "a.pem"), 0);
  EXPECT_EQ(object().uploadEAPFile(0, cert.c_str()), 0);
  EXPECT_STREQ(object().getEAPFileList(104), "");
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requestCount(i, 0x88) + requestCount(i, 0x86) + requestCount(i, 0x87), 0u) << i;
    EXPECT_FALSE(anyUpload(i));
  }
  EXPECT_EQ(object().deleteEAPFile(102, "a.pem"), 1);
  EXPECT_EQ(object().uploadEAPFile(102, cert.c_str()), 1);
  EXPECT_STREQ(object().getEAPFileList(102), "a.pem\nb.pem");
  EXPECT_EQ(requestTexts(loggers().logger(1).records(), 0x88), std::vector<std::string>{"a.pem"});
  EXPECT_EQ(requestTexts(loggers().logger(1).records(), 0x86), std::vector<std::string>{"/tmp/wlan.pem"});
  EXPECT_EQ(testsupport::readFile(loggers().ftp(1).local("/tmp/wlan.pem")), "-----BEGIN CERTIFICATE-----");
  EXPECT_EQ(requestCount(0, 0x88) + requestCount(0, 0x86) + requestCount(0, 0x87), 0u);

  // A single logger answers whatever number is asked, once per call.
  start(1, {rules});
  EXPECT_STREQ(object().getEAPFileList(0), "a.pem\nb.pem");
  EXPECT_EQ(requestCount(0, 0x87), 1u);
}

TEST_F(ClientConfiguration, ForwardedPortsComeFromTheClusterMaster) {
  for (int master : {1, -1}) {
    SCOPED_TRACE(master);
    start(3, {}, master);
    // The ports are read while the members connect; make sure that is done.
    for (size_t i = 0; i < 3; ++i) member(i).initQLXWLANPortsAndMaster();
    uint8_t buffer[LoggerServices::kForwardedPortsRecordSize];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    EXPECT_EQ(object().getQLXForwadedPortsForOnlineMonitor(buffer, 999), 0);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(object().getQLXForwadedPortsForOnlineMonitor(buffer, 102), master >= 0 ? 1 : 0);
    if (master < 0) continue;
    // Positions 11 to 19 of the master's entry (ports 2000 + position), then zeros.
    for (size_t i = 0; i < 9; ++i) {
      uint16_t port = 0;
      std::memcpy(&port, buffer + 2 * i, 2);
      EXPECT_EQ(port, 2011 + i) << i;
    }
    for (size_t i = 18; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], 0) << i;
  }
}

// ---- configuration backups of a conversion ----------------------------------------------------

// Backups come from the logger whose number the blocks name, through its FTP tree, once.
TEST_F(ClientConfiguration, BackupsAreFetchedFromTheirLoggerOnce) {
  start(3);
  object().session().setInitState(1);
  const std::string remote = "/var/opt/ostrelin/etc_backup/cfg[102]_1.zip";
  fs::create_directories(fs::path(loggers().ftp(1).local(remote)).parent_path());
  testsupport::writeFile(loggers().ftp(1).local(remote), "BACKUP OF 102");
  const auto retrievals = [this](size_t i) {
    size_t n = 0;
    for (const std::string& c : loggers().ftp(i).commands()) n += c.rfind("RETR", 0) == 0 ? 1 : 0;
    return n;
  };
  std::string path;
  // Not on logger 101: the default configuration stands in.
  EXPECT_FALSE(object().getCfgBackupPath(101, "cfg[102]_1.zip", path));
  EXPECT_EQ(path.size() >= 8 ? path.substr(path.size() - 8) : path, "default/");
  std::map<uint32_t, std::string> prepared;
  ASSERT_TRUE(object().prepareCfgBackups({{102, "cfg[102]_1.zip"}}, prepared));
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_EQ(testsupport::readFile(prepared.at(102)), "BACKUP OF 102");
  EXPECT_EQ(fs::path(prepared.at(102)).parent_path(), fs::path(object().session().workingFolder()).parent_path());
  ASSERT_TRUE(object().getCfgBackupPath(102, "cfg[102]_1.zip", path));
  EXPECT_EQ(path, prepared.at(102));
  EXPECT_EQ(retrievals(1), 1u);
  EXPECT_EQ(retrievals(2), 0u);
}

}  // namespace
}  // namespace ClientConfigurationTest

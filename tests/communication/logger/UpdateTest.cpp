#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/base/DiscoveryTestSupport.h"
#include "../bus/BusTestSupport.h"
#include "communication/ftp/FtpAccount.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "device/base/CommonLoggerDetector.h"
#include "device/base/LoggerDetector.h"
#include "platform/Clock.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "simlogger/SimScript.h"
#include "support/FtpTestServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestTime.h"

namespace UpdateTest {
namespace {

using namespace std::chrono_literals;
using simlogger::ReceivedRecord;
using testsupport::FtpFaults;

const char kRebootText[] = "Please reboot the data logger\nand restart the update.";
const char kVerifyFailedText[] = "Firmware verification failed.";
const char kLostText[] = "Lost connection to QDP bus server.";
const char kCanceledText[] = "Firmware update     canceled (error)";

using testsupport::ScaledClock;
// How many times faster the fixture's clock runs.
constexpr int kSpeed = 500;

// What the communication object told its listener, in order; progress comes from the bus
// proxy's thread.
class Recorder : public KRNXLoggerCommunicationListener {
 public:
  void onFirmwareUpdateProgress(uint8_t percent, const std::string& text) override {
    add("progress " + std::to_string(percent) + " " + text);
  }
  void onFirmwareUpdateWaitForJointRestart() override { add("joint restart"); }
  void onFirmwareUpdateFailed() override { add("failed"); }
  void onFirmwareUpdateWaitForStableQLX() override { add("stable"); }
  void onFirmwareUpdateReconnected() override { add("reconnected"); }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  void add(const std::string& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
};

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The simulated logger with its FTP server and discovery, the process's detector pointed at
// it, and a communication object connected to it. Time runs 500 times faster: the 420 s
// restart wait takes under a second. The FTP time-outs keep their real length.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { bustest::registerFactories(); }
  void TearDown() override {
    if (detector_ != nullptr) detector_->reconfigure(disctest::loopbackSettings(9));
    setLoggerFtpAccount(previousAccount_);
  }

  // Starts the rig; the logger answers discovery as mainboard number 4711.
  void start(const std::string& script) {
    rig_ = std::make_unique<simlogger::SimLoggerWithFtp>("request 0x40 ok text2 4711\n" + script);
    ASSERT_TRUE(rig_->logger().command("udp listen"));
    ASSERT_TRUE(rig_->logger().command("udp identity ip=127.0.0.1 mbnr=4711"));
    uint16_t udpPort = 0;
    for (const std::string& line : rig_->logger().lines())
      if (line.rfind("UDPPORT discovery ", 0) == 0) udpPort = static_cast<uint16_t>(std::stoul(line.substr(18)));
    ASSERT_NE(udpPort, 0);
    LoggerDetector::setDefaultSettings(disctest::loopbackSettings(9));
    detector_ = CommonLoggerDetector::getInstance();
    detector_->reconfigure(disctest::loopbackSettings(udpPort));
    setLoggerFtpAccount({testsupport::FtpTestServer::kUser, testsupport::FtpTestServer::kPassword});
    LoggerConnectionInfo info;
    info.ipAddress = "127.0.0.1";
    info.tcpPort = rig_->logger().port();
    info.ftpPort = rig_->ftp().port();
    comm_ = std::make_unique<KRNXLoggerCommunication>();
    comm_->addListener(&recorder_);
    ASSERT_TRUE(comm_->openConnection(info));
    ASSERT_EQ(comm_->getMainboardNumber(), "4711");
  }

  std::string writePackage(const std::string& name, size_t size = 100000) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    const std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << content;
    packageContent_ = content;
    return path;
  }

  // Waits until `count` requests of the ID have been recorded (the event lines arrive on their
  // own thread, possibly after the answer).
  std::vector<ReceivedRecord> requests(uint8_t id, size_t count) {
    return rig_->logger().waitForRecords([id](const ReceivedRecord& r) { return r.isRequest() && r.protocolId() == id; },
                                         count);
  }
  std::vector<ReceivedRecord> requests(uint8_t id) {
    std::vector<ReceivedRecord> found;
    for (const ReceivedRecord& r : rig_->logger().records())
      if (r.isRequest() && r.protocolId() == id) found.push_back(r);
    return found;
  }

  static bool isControlUnitText(const std::string& line, const std::string& text) {
    const std::string hex = simlogger::toHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return line.rfind("ROUTED ", 0) == 0 && line.find(" RemoteControl ") != std::string::npos &&
           line.find(hex) != std::string::npos;
  }
  bool sawControlUnitText(const std::string& text) {
    const auto lines = rig_->logger().lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return isControlUnitText(l, text); });
  }

  std::pair<int32_t, std::string> lastError() {
    std::string text;
    const int32_t code = comm_->getLastError(text);
    return {code, text};
  }

  // No blocking wait is shorter than 50 ms: a discovery scan gives the simulated logger's
  // replies that long to arrive, also on a loaded machine.
  ScaledClock clock_{kSpeed, 50ms};
  platform::ScopedClock scoped_{clock_};
  // The FTP time-outs count on the same clock: they keep their real length.
  loggertest::RealLengthFtpTimeouts ftpTimeouts_{kSpeed};
  testsupport::TempDir dir_;
  std::string packageContent_;
  FtpAccount previousAccount_ = loggerFtpAccount();
  std::unique_ptr<simlogger::SimLoggerWithFtp> rig_;
  CommonLoggerDetector* detector_ = nullptr;
  Recorder recorder_;
  std::unique_ptr<KRNXLoggerCommunication> comm_;
};

TEST(FirmwareFileName, EitherSeparatorEndsTheFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\fw\\pkg.bin", "pkg.bin"}, {"/home/u/fw/pkg.bin", "pkg.bin"}, {"pkg.bin", "pkg.bin"},
      {"a\\b/pkg.tar", "pkg.tar"},    {"a/b\\pkg.tar", "pkg.tar"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(KRNXLoggerCommunication::firmwareFileName(path), name) << path;
}

// The whole update: upload, prepare, update with progress beyond the 180 s that one wait
// allows, the logger's restart, rediscovery, reconnect and verification by the new firmware.
TEST_F(UpdateTest, FirmwareUpdateRunsThroughRestartAndVerification) {
  struct Case {
    const char* name;
    bool suppressReboot;
    const char* script;
  };
  const Case cases[] = {
      {"logger restarts by itself", false,
       "request 0x0e progress 50 unpack ; ok\n"
       "request 0x06 progress 10 copy ; after 150 ; progress 60 copy ; after 150 ; progress 90 copy ; after 150 ; "
       "ok ; restart 150\n"
       "restarted request 0x0f ok 010000\n"
       "restarted request 0x0c ok text2 new\n"},
      {"restart asked for by the client", true,
       "request 0x0e ok\n"
       "request 0x06 progress 10 copy ; after 150 ; progress 60 copy ; after 150 ; progress 90 copy ; after 150 ; ok\n"
       "request 0x3e ok ; restart 150\n"
       "restarted request 0x0f ok 010000\n"
       "restarted request 0x0c ok text2 new\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    const std::string package = writePackage("pkg.bin");
    ASSERT_TRUE(comm_->startFirmwareUpdate(package, 7, c.suppressReboot)) << lastError().second;

    const auto uploads = rig_->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(std::regex_match(uploads[0], std::regex("/tmp/fwu[0-9]+/pkg\\.bin")));
    EXPECT_EQ(rig_->fileContent(uploads[0]), packageContent_);

    const auto prepare = requests(0x0e, 1);
    ASSERT_EQ(prepare.size(), 1u);
    std::vector<uint8_t> expected{static_cast<uint8_t>(uploads[0].size())};
    const auto path = bytesOf(uploads[0]);
    expected.insert(expected.end(), path.begin(), path.end());
    expected.push_back(0);
    EXPECT_EQ(prepare[0].payload(), expected);
    const auto update = requests(0x06, 1);
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0].payload(), (std::vector<uint8_t>{1, 0, 25, static_cast<uint8_t>(c.suppressReboot)}));
    EXPECT_EQ(requests(0x3e, c.suppressReboot ? 1 : 0).size(), c.suppressReboot ? 1u : 0u);

    // Verified on a new connection, made after the logger was back.
    const auto verify = requests(0x0f, 1);
    ASSERT_EQ(verify.size(), 1u);
    EXPECT_NE(verify[0].connection, update[0].connection);
    EXPECT_TRUE(verify[0].payload().empty());

    std::vector<std::string> events{"progress 10 copy", "progress 60 copy", "progress 90 copy"};
    if (c.suppressReboot) events.push_back("joint restart");
    events.insert(events.end(), {"stable", "reconnected"});
    EXPECT_EQ(recorder_.events(), events);

    std::string versions;
    ASSERT_TRUE(comm_->getVersions(versions));
    EXPECT_EQ(versions, "new");
    comm_.reset();
    rig_.reset();
    recorder_.clear();
  }
}

// A link lost during the first verification is reconnected and the request sent again; the
// second answer counts.
TEST_F(UpdateTest, VerificationIsRepeatedAfterALostLink) {
  start("request 0x0e ok\nrequest 0x06 ok ; restart 150\nrestarted request 0x0f close | ok 010000\n");
  ASSERT_TRUE(comm_->startFirmwareUpdate(writePackage("pkg.bin"), 3, false)) << lastError().second;
  const auto verify = requests(0x0f, 2);
  ASSERT_EQ(verify.size(), 2u);
  EXPECT_NE(verify[0].connection, verify[1].connection);
}

// The logger answers the update and stays up: the update must not take the logger that is
// still listed as restarted and verify against the old firmware, also when one discovery
// reply of the many it gives gets lost.
TEST_F(UpdateTest, LoggerThatNeverWentDownIsNoRestart) {
  for (const char* fault : {"none", "silence 1"}) {
    start("request 0x0e ok\nrequest 0x06 ok\nrequest 0x0f ok 010000\n");
    ASSERT_TRUE(rig_->logger().command(std::string("udp fault ") + fault));
    ASSERT_FALSE(comm_->startFirmwareUpdate(writePackage("pkg.bin"), 3, false)) << fault;
    EXPECT_EQ(lastError(), std::make_pair(58, std::string(kRebootText))) << fault;
    EXPECT_TRUE(requests(0x0f).empty()) << fault;
  }
}

TEST_F(UpdateTest, LoggerThatNeverComesBackFailsWithTheRebootAdvice) {
  start("request 0x0e ok\nrequest 0x06 ok ; restart never\n");
  ASSERT_FALSE(comm_->startFirmwareUpdate(writePackage("pkg.bin"), 3, false));
  EXPECT_EQ(lastError(), std::make_pair(58, std::string(kRebootText)));
  EXPECT_TRUE(requests(0x0f).empty());
  EXPECT_EQ(recorder_.events(), std::vector<std::string>{});
}

TEST_F(UpdateTest, FailedPhasesLeaveTheirCodeAndText) {
  struct Case {
    const char* name;
    int32_t deviceType;
    const char* script;
    int32_t code;
    std::string text;
    std::vector<std::string> events;
  };
  const std::string interrupted =
      "Logger connection interrupted.\nThe progress can't be updated anymore.\n\nPlease pay attention";
  const std::string interruptedWait =
      "Logger connection interrupted.\nThe progress can't be updated anymore.\n\nDo not disconnect";
  const Case cases[] = {
      {"prepare refused", 3, "request 0x0e error 5 no space\n", 58, "no space", {}},
      {"update refused", 3, "request 0x0e ok\nrequest 0x06 error 5 wrong model\n", 19, "wrong model", {"failed"}},
      {"update silent", 3, "request 0x0e ok\nrequest 0x06 silent\n", 19, "Timeout reached for request", {"failed"}},
      {"link lost during the update", 3, "request 0x0e ok\nrequest 0x06 progress 5 copy ; close\n", 58,
       std::string(kLostText) + "\n" + interrupted, {"progress 5 copy"}},
      {"link lost during a long update", 7, "request 0x0e ok\nrequest 0x06 close\n", 58,
       std::string(kLostText) + "\n" + interruptedWait, {}},
      {"not verified", 3,
       "request 0x0e ok\nrequest 0x06 ok ; restart 150\nrestarted request 0x0f ok 00000462616421\n", 48,
       std::string(kVerifyFailedText) + "\nbad!", {"stable", "reconnected"}},
      {"verification refused", 3,
       "request 0x0e ok\nrequest 0x06 ok ; restart 150\nrestarted request 0x0f error 4 broken\n", 48,
       std::string(kVerifyFailedText) + "\nbroken\n" + kRebootText, {"stable", "reconnected"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    ASSERT_FALSE(comm_->startFirmwareUpdate(writePackage("pkg.bin"), c.deviceType, false));
    const auto [code, text] = lastError();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(text.substr(0, c.text.size()), c.text) << text;
    EXPECT_EQ(recorder_.events(), c.events);
    comm_.reset();
    rig_.reset();
    recorder_.clear();
  }
}

// MKD and STOR failing on the logger's FTP server a number of times.
TEST_F(UpdateTest, FolderAndUploadRetries) {
  struct Case {
    const char* name;
    const char* command;
    int times;
    bool prepared;           // the update got as far as the prepare request
    const char* folderEnd;   // how the folder name ends
  };
  const Case cases[] = {
      {"first folder refused", "MKD", 1, true, "2/"},
      {"both folders refused", "MKD", 2, false, ""},
      {"upload succeeds on the third try", "STOR", 2, true, "/"},
      {"five uploads refused", "STOR", 5, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The prepare is refused: what matters here happens before it.
    start("request 0x0e error 5 stop here\n");
    FtpFaults faults;
    faults.failFirst.push_back({c.command, c.times, "550"});
    rig_->ftp().setFaults(faults);
    const int32_t lowSpeed = comm_->getLowSpeedTimeOut();
    ASSERT_FALSE(comm_->startFirmwareUpdate(writePackage("pkg.bin"), 3, false));
    EXPECT_EQ(comm_->getLowSpeedTimeOut(), lowSpeed);
    const auto prepare = requests(0x0e, c.prepared ? 1 : 0);
    const auto [code, text] = lastError();
    if (c.prepared) {
      ASSERT_EQ(prepare.size(), 1u);
      const auto uploads = rig_->uploads();
      ASSERT_EQ(uploads.size(), 1u);
      EXPECT_EQ(uploads[0].substr(uploads[0].size() - 7 - std::string(c.folderEnd).size()),
                std::string(c.folderEnd) + "pkg.bin");
      EXPECT_EQ(rig_->fileContent(uploads[0]), packageContent_);
      EXPECT_EQ(code, 58);
      EXPECT_FALSE(sawControlUnitText(kCanceledText));
    } else {
      EXPECT_TRUE(prepare.empty());
      // No code of its own: the FTP client's error stands.
      EXPECT_NE(code, 0);
      EXPECT_NE(code, 58);
      EXPECT_TRUE(rig_->logger().waitForLine([](const std::string& l) { return isControlUnitText(l, kCanceledText); }));
    }
    comm_.reset();
    rig_.reset();
  }
}

TEST_F(UpdateTest, PowerBackupUpdate) {
  struct Case {
    const char* name;
    int32_t type;
    const char* script;
    bool result;
    bool uploads;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"local file uploaded first", 1,
       "request 0x9d progress 20 flash ; after 150 ; progress 70 flash ; after 150 ; progress 95 flash ; after 150 ; "
       "ok\n",
       true, true, {"progress 20 flash", "progress 70 flash", "progress 95 flash"}},
      {"file already on the logger", 0, "request 0x9d ok\n", true, false, {}},
      {"refused", 1, "request 0x9d error 6 no unit\n", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    const std::string package = writePackage("pb.img", 5000);
    const std::string given = c.type == 1 ? package : "/opt/pb/pb.img";
    EXPECT_EQ(comm_->startFirmwarePBUpdate(given, c.type), c.result);
    const auto uploads = rig_->uploads();
    const auto sent = requests(0x9d, 1);
    ASSERT_EQ(sent.size(), 1u);
    if (c.uploads) {
      ASSERT_EQ(uploads.size(), 1u);
      EXPECT_EQ(rig_->fileContent(uploads[0]), packageContent_);
      std::vector<uint8_t> expected{1, 0, static_cast<uint8_t>(uploads[0].size())};
      const auto path = bytesOf(uploads[0]);
      expected.insert(expected.end(), path.begin(), path.end());
      expected.insert(expected.end(), {1, 0, 5});
      EXPECT_EQ(sent[0].payload(), expected);
    } else {
      EXPECT_TRUE(uploads.empty());
      EXPECT_EQ(sent[0].payload(), std::vector<uint8_t>{0});
    }
    EXPECT_EQ(recorder_.events(), c.events);
    if (!c.result) {
      EXPECT_EQ(lastError(), std::make_pair(58, std::string("no unit")));
    }
    comm_.reset();
    rig_.reset();
    recorder_.clear();
  }
}

TEST_F(UpdateTest, RestartWithoutWaitTakesTheAnswer) {
  start("request 0x3e error 2 busy | ok\n");
  EXPECT_FALSE(comm_->restartLogger(false));
  EXPECT_EQ(lastError(), std::make_pair(19, std::string("busy")));
  EXPECT_TRUE(comm_->restartLogger(false));
  const auto sent = requests(0x3e, 2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].destination(), "ClientHandler");
  EXPECT_TRUE(sent[1].payload().empty());
}

// Comes back on another address: found by its mainboard number and reached there afterwards,
// on the ports it had.
TEST_F(UpdateTest, RestartWaitFollowsTheLoggerToItsNewAddress) {
  start("request 0x3e ok ; restart 150 at 127.0.0.7\nrestarted request 0x0c ok text2 moved\n");
  const uint16_t busPort = comm_->getConnectionInfo().tcpPort;
  comm_->setRestartTimeOut(300);
  ASSERT_TRUE(comm_->restartLogger(true));
  const LoggerConnectionInfo info = comm_->getConnectionInfo();
  EXPECT_EQ(info.ipAddress, "127.0.0.7");
  EXPECT_EQ(info.mainboardNumber, "4711");
  EXPECT_EQ(info.tcpPort, busPort);
  std::string versions;
  ASSERT_TRUE(comm_->getVersions(versions));
  EXPECT_EQ(versions, "moved");
}

// Another thread opens a second logger while the wait for the first one's restart runs: the
// wait ends without success and leaves the links and the connection data to the logger opened,
// whichever phase it was in.
TEST_F(UpdateTest, AnOpenToAnotherLoggerDuringARestartWaitKeepsThatLogger) {
  struct Case {
    const char* name;
    const char* restart;      // the first logger's answer to the restart request
    const char* phase;        // the wait's log line after which the second logger is opened
    const char* thenCommand;  // what the first logger does after that open
  };
  const Case cases[] = {
      {"opened while the first logger is still listed", "request 0x3e ok\n", "Wait for logger going down",
       "restart 300"},
      {"opened while the first logger is away", "request 0x3e ok ; restart never\n", "Wait for logger to reappear",
       "up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.restart);
    simlogger::SimLoggerWithFtp other("request 0x40 ok text2 4712\nrequest 0x0c ok text2 other\n");
    LoggerConnectionInfo otherInfo;
    otherInfo.ipAddress = "127.0.0.1";
    otherInfo.tcpPort = other.logger().port();
    otherInfo.ftpPort = other.ftp().port();
    comm_->setRestartTimeOut(3000);
    testsupport::LogCapture log;
    std::future<bool> restarted = std::async(std::launch::async, [&] { return comm_->restartLogger(true); });
    ASSERT_TRUE(log.waitFor(c.phase));
    ASSERT_TRUE(comm_->openConnection(otherInfo));
    ASSERT_TRUE(rig_->logger().command(c.thenCommand));
    ASSERT_EQ(restarted.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(restarted.get()) << "the wait took the first logger back after the second was opened";
    EXPECT_TRUE(log.contains("Another logger was opened while waiting for the restart of 4711"));
    EXPECT_TRUE(comm_->isConnected());
    const LoggerConnectionInfo info = comm_->getConnectionInfo();
    EXPECT_EQ(info.tcpPort, otherInfo.tcpPort);
    EXPECT_EQ(info.ftpPort, otherInfo.ftpPort);
    EXPECT_NE(info.mainboardNumber, "4711");
    EXPECT_EQ(comm_->getMainboardNumber(), "4712");
    std::string versions;
    ASSERT_TRUE(comm_->getVersions(versions));
    EXPECT_EQ(versions, "other");
    comm_.reset();
  }
}

TEST_F(UpdateTest, RestartWaitNeedsTheLoggerToLeaveAndItsNumber) {
  // Answers but never goes away: the cached entry is no restart.
  start("request 0x3e ok\n");
  comm_->setRestartTimeOut(60);
  EXPECT_FALSE(comm_->restartLogger(true));
  EXPECT_EQ(comm_->getConnectionInfo().ipAddress, "127.0.0.1");
  // Without a mainboard number nothing identifies the logger after its restart.
  KRNXLoggerCommunication fresh;
  EXPECT_FALSE(fresh.waitForLoggerRestart(60, false));
}

}  // namespace
}  // namespace UpdateTest

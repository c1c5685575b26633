// The member's firmware and power-backup updates, the joint restart of a cluster and the
// shutdown, against the simulated logger.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "communication/logger/LoggerTestSupport.h"
#include "device/base/CommonLoggerDetector.h"
#include "device/base/DiscoveryTestSupport.h"
#include "device/base/LoggerDetector.h"
#include "device/MemberTestSupport.h"
#include "device/base/PasswordHandler.h"
#include "device/QLXFirmwareUpdateStatusMap.h"
#include "device/QLXMember.h"
#include "device/RecordingMemberEvents.h"
#include "platform/Clock.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"
#include "support/TestTime.h"

namespace MemberFirmwareTest {
namespace {

using namespace std::chrono_literals;
using membertest::loggerScript;
using simlogger::SimLoggerWithFtp;
using testsupport::LogCapture;

const LogInstance kClientLog("client", "member-update");

class MemberFirmwareEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { membertest::registerFactories(); }
};
const auto* const kEnvironment =
    testsupport::runsProgram("member_update_tests")
        ? ::testing::AddGlobalTestEnvironment(new MemberFirmwareEnvironment)
        : nullptr;

using testsupport::ScaledClock;
// The update's restart waits run this many times faster; the FTP time-outs keep their real length.
constexpr int kSpeed = 200;

bool isControlUnitText(const std::string& line, const std::string& text) {
  const std::string hex = simlogger::toHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return line.rfind("ROUTED ", 0) == 0 && line.find(" RemoteControl ") != std::string::npos &&
         line.find(hex) != std::string::npos;
}

std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

// ---- the progress handler (no logger) -----------------------------------------------------

// One member receives the texts in order; each row gives what the member holds afterwards and
// the events that text caused.
TEST(MemberFirmwareProgress, KeywordsSetStepSubstepAndErrorOnce) {
  struct Row {
    const char* text;
    int32_t step;
    int32_t subStep;
    int32_t error;
    std::vector<std::string> events;
  };
  const Row rows[] = {
      {"SUBSTEP#2", -1, 2, -1, {"fwProgress 10 -1 2 []"}},
      {"STEP#3", 3, -1, -1, {"fwProgress 10 3 -1 []"}},
      {"SUBSTEP# 4", 3, 4, -1, {"fwProgress 10 3 4 []"}},
      {"STEP#3", 3, 4, -1, {"fwProgress 10 3 4 []"}},  // the same step keeps the substep
      {"ERROR#34", 3, 4, 34, {"fwError 34", "fwProgress 10 3 4 [text 34]"}},
      {"ERROR#34", 3, 4, 34, {"fwProgress 10 3 4 []"}},  // no second error event
      {"STEP without number", 3, 4, 34, {"fwProgress 10 3 4 []"}},
      {"#7 then STEP", 7, -1, 34, {"fwProgress 10 7 -1 []"}},  // the first "#" counts
      {"STEP#-2x", -2, -1, 34, {"fwProgress 10 -2 -1 []"}},
      {"STEP#", 0, -1, 34, {"fwProgress 10 0 -1 []"}},
      {"STEP#99999999999", 2147483647, -1, 34, {"fwProgress 10 2147483647 -1 []"}},
      {"copying files", 2147483647, -1, 34, {"fwProgress 10 2147483647 -1 []"}},
  };
  RecordingMemberEvents events;
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  member.setClientListener(&events);
  size_t seen = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    member.onFirmwareUpdateProgress(10, row.text);
    EXPECT_EQ(member.getFirmwareUpdateStep(), row.step);
    EXPECT_EQ(member.getFirmwareUpdateSubStep(), row.subStep);
    EXPECT_EQ(member.getFirmwareUpdateError(), row.error);
    const std::vector<std::string> all = events.events();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end()), row.events);
    seen = all.size();
  }
}

// ---- updates against the simulated logger ---------------------------------------------------

// A simulated logger (mainboard number 4711, firmware 1.0, 2.0 after a restart) with its FTP
// server and discovery, the process's detector pointed at it, and a member connected to it.
// Time runs kSpeed times faster; the FTP time-outs keep their real length.
class MemberFirmwareUpdate : public ::testing::Test {
 protected:
  void TearDown() override {
    member_.reset();
    if (detector_ != nullptr) detector_->reconfigure(disctest::loopbackSettings(9));
    QLXFirmwareUpdateStatusMap::getInstance()->setClusterSource({});
    const std::lock_guard<std::mutex> lock(PasswordHandler::tableMutex());
    PasswordHandler::passwordFiles().erase(4711);
  }

  void start(const std::string& updateRules, const std::string& versions = "mb SN=4711;System SW=1.0") {
    rig_ = std::make_unique<SimLoggerWithFtp>(loggerScript("4711", versions) + updateRules +
                                              "restarted request 0x0c ok " +
                                              membertest::text16("mb SN=4711;System SW=2.0") + "\n");
    ASSERT_TRUE(rig_->logger().command("udp listen"));
    ASSERT_TRUE(rig_->logger().command("udp identity ip=127.0.0.1 mbnr=4711"));
    uint16_t udpPort = 0;
    for (const std::string& line : rig_->logger().lines()) {
      if (line.rfind("UDPPORT discovery ", 0) == 0) udpPort = static_cast<uint16_t>(std::stoul(line.substr(18)));
    }
    ASSERT_NE(udpPort, 0);
    LoggerDetector::setDefaultSettings(disctest::loopbackSettings(9));
    detector_ = CommonLoggerDetector::getInstance();
    detector_->reconfigure(disctest::loopbackSettings(udpPort));
    events_ = std::make_unique<RecordingMemberEvents>();
    member_ = std::make_unique<QLXMember>(&kClientLog,
                                          loggertest::loggerAt(rig_->logger().port(), rig_->ftp().port()));
    member_->setClientListener(events_.get());
    ASSERT_TRUE(member_->connectToLogger(false));
    ASSERT_EQ(member_->getMainboardNumber(), 4711u);
  }

  std::string package() {
    const std::string path = dir_.file("pkg.bin");
    std::ofstream(path, std::ios::binary) << std::string(5000, 'p');
    return path;
  }

  size_t requestCount(uint8_t id) {
    size_t n = 0;
    for (const auto& r : rig_->logger().records()) {
      if (r.isRequest() && r.protocolId() == id) ++n;
    }
    return n;
  }
  // Waits for the text (lines arrive on their own thread); use only for texts that come.
  bool waitForText(const std::string& text) {
    return rig_->logger().waitForLine([&](const std::string& l) { return isControlUnitText(l, text); });
  }
  // Whether the text has come so far.
  bool sawText(const std::string& text) {
    const auto lines = rig_->logger().lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return isControlUnitText(l, text); });
  }
  // Waits for `count` requests of the ID when some are expected, else looks at what came.
  size_t requestsOf(uint8_t id, size_t count) {
    if (count > 0) return loggertest::requestsFor(rig_->logger(), id, count).size();
    return requestCount(id);
  }
  std::pair<int32_t, std::string> lastError() {
    std::string text;
    const int32_t code = member_->takeLastError(text);
    return {code, text};
  }

  ScaledClock clock_{kSpeed, 20ms};
  platform::ScopedClock scoped_{clock_};
  loggertest::RealLengthFtpTimeouts ftpTimeouts_{kSpeed};
  loggertest::TestFtpAccount account_;
  testsupport::TempDir dir_;
  std::unique_ptr<RecordingMemberEvents> events_;
  std::unique_ptr<SimLoggerWithFtp> rig_;
  CommonLoggerDetector* detector_ = nullptr;
  std::unique_ptr<QLXMember> member_;
};

const char kUpdateRules[] =
    "request 0x0e ok\n"
    "request 0x06 progress 10 STEP#1 ; progress 20 SUBSTEP#2 ; progress 30 ERROR#5 ; after 40 ; ok ; restart 150\n"
    "restarted request 0x0f ok 010000\n";

// Progress reaches the client listener, or in cluster mode the private one with the mainboard
// number; the control unit shows start, progress and end; the versions are read anew.
TEST_F(MemberFirmwareUpdate, UpdateReportsProgressAndRereadsTheVersions) {
  struct Case {
    const char* name;
    bool clusterMode;
    std::string suffix;
  };
  const Case cases[] = {{"single logger", false, ""}, {"cluster member", true, " member 4711"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(kUpdateRules);
    EXPECT_EQ(member_->getFirmwareVersion(), "1.0");
    ASSERT_TRUE(member_->updateFirmware(package(), true, c.clusterMode, false)) << lastError().second;
    EXPECT_EQ(member_->getFirmwareVersion(), "2.0");
    std::vector<std::string> firmware = linesWith(events_->events(), "fw");
    EXPECT_EQ(firmware, (std::vector<std::string>{"fwProgress 10 1 -1 []" + c.suffix, "fwProgress 20 1 2 []" + c.suffix,
                                                  "fwError 5" + c.suffix, "fwProgress 30 1 2 [text 5]" + c.suffix}));
    EXPECT_TRUE(waitForText("Firmware update..."));
    EXPECT_TRUE(waitForText("Firmware update,    20%"));
    EXPECT_TRUE(waitForText("Firmware update     finished"));
    EXPECT_FALSE(sawText("Firmware update     canceled (error)"));
    member_.reset();
    rig_.reset();
  }
}

// A refused update: the canceled text, the communication object's error, and the member
// leaves the joint-restart map so that its partners do not wait for it.
TEST_F(MemberFirmwareUpdate, RefusedUpdateCopiesTheErrorAndLeavesTheMap) {
  start("request 0x0e ok\nrequest 0x06 error 5 wrong model\n");
  QLXMember partner(&kClientLog, LoggerConnectionInfo{});
  QLXFirmwareUpdateStatusMap* map = QLXFirmwareUpdateStatusMap::getInstance();
  map->addMember(this, member_.get());
  map->addMember(this, &partner);
  ASSERT_TRUE(map->isInClusterUpdate(member_.get()));
  EXPECT_FALSE(member_->updateFirmware(package(), false, true, true));
  EXPECT_EQ(lastError(), std::make_pair(19, std::string("wrong model")));
  EXPECT_TRUE(waitForText("Firmware update     canceled (error)"));
  EXPECT_FALSE(map->isInClusterUpdate(member_.get()));
  EXPECT_EQ(member_->getFirmwareVersion(), "1.0");
  map->removeMember(&partner);
}

// Right 7 is checked whenever the logger's protection is active, in cluster mode as well:
// without it nothing reaches the logger.
TEST_F(MemberFirmwareUpdate, ProtectedLoggerNeedsTheUpdateRightAlsoInClusterMode) {
  struct Case {
    const char* name;
    bool clusterMode;
    const char* loggedIn;  // the logger's current user
    bool allowed;
  };
  const Case cases[] = {
      {"single, user without the right", false, "", false},
      {"cluster, user without the right", true, "", false},
      {"cluster, administrator", true, "admin", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(kUpdateRules);
    {
      const std::lock_guard<std::mutex> lock(PasswordHandler::tableMutex());
      PasswordHandler::LoggerPWStatus status;
      status.mainboardNumber = 4711;
      status.protectionActive = true;
      status.loggedInUser = c.loggedIn;
      PasswordHandler::passwordFiles()[4711] = status;
    }
    EXPECT_EQ(member_->updateFirmware(package(), false, c.clusterMode, false), c.allowed);
    EXPECT_EQ(requestsOf(0x06, c.allowed ? 1 : 0), c.allowed ? 1u : 0u);
    EXPECT_EQ(rig_->uploads().empty(), !c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(lastError().first, QLXMember::kErrorNoPermission);
      EXPECT_FALSE(sawText("Firmware update..."));
    }
    member_.reset();
    rig_.reset();
  }
}

// The only member of its client passes the joint-restart wait at the first poll and skips the
// stability wait.
TEST_F(MemberFirmwareUpdate, SingleLoggerWithJointRestartGoesOnAtOnce) {
  start("request 0x0e ok\nrequest 0x06 ok\nrequest 0x3e ok ; restart 150\nrestarted request 0x0f ok 010000\n");
  QLXFirmwareUpdateStatusMap* map = QLXFirmwareUpdateStatusMap::getInstance();
  map->addMember(this, member_.get());
  LogCapture log;
  const auto before = clock_.now();
  ASSERT_TRUE(member_->updateFirmware(package(), false, false, true)) << lastError().second;
  map->removeMember(member_.get());
  EXPECT_LT(clock_.now() - before, std::chrono::seconds(900));
  EXPECT_EQ(requestsOf(0x3e, 1), 1u);
  const auto lines = log.take();
  EXPECT_TRUE(linesWith(lines, "timeout").empty());
  EXPECT_TRUE(linesWith(lines, "Wait for stable QLX cluster").empty());
  EXPECT_EQ(linesWith(events_->events(), "fwProgress 100"),
            (std::vector<std::string>{"fwProgress 100 -1 -1 [text 95] member 4711",
                                      "fwProgress 100 -1 -1 [text 96] member 4711"}));
}

// A partner that never gets ready: after 900 s (of the test clock) the member restarts its
// logger anyway, and after 360 s without a stable cluster it reconnects anyway.
TEST_F(MemberFirmwareUpdate, PartnerNeverReadyTimesOutAndTheUpdateFinishes) {
  start("request 0x0e ok\nrequest 0x06 ok\nrequest 0x3e ok ; restart 150\nrestarted request 0x0f ok 010000\n");
  QLXMember partner(&kClientLog, LoggerConnectionInfo{});
  QLXFirmwareUpdateStatusMap* map = QLXFirmwareUpdateStatusMap::getInstance();
  map->setClusterSource([] { return std::vector<SimpleQLXCluster>{}; });
  map->addMember(this, member_.get());
  map->addMember(this, &partner);
  LogCapture log;
  const auto before = clock_.now();
  ASSERT_TRUE(member_->updateFirmware(package(), false, true, true)) << lastError().second;
  EXPECT_GE(clock_.now() - before, std::chrono::seconds(900 + 360));
  map->removeMember(member_.get());
  map->removeMember(&partner);
  const auto lines = log.take();
  EXPECT_EQ(linesWith(lines, "Wait for joint restart failed : timeout.").size(), 1u);
  EXPECT_EQ(linesWith(lines, "Wait for stable QLX failed : timeout.").size(), 1u);
  EXPECT_EQ(requestsOf(0x3e, 1), 1u);
  EXPECT_EQ(linesWith(events_->events(), "[text 96]").size(), 1u);
}

// The shutdown asks for the versions first and refuses firmware older than the model's minimum.
TEST_F(MemberFirmwareUpdate, ShutdownNeedsTheModelsMinimumFirmware) {
  struct Case {
    const char* name;
    std::string versions;
    bool sent;
    std::string errorText;
  };
  const Case cases[] = {
      {"first model too old", "mb Description=qVLito Mainboard;System SW=2.1.0.39", false, "FW 2.1.1"},
      {"first model at its minimum", "mb Description=qVLito Mainboard;System SW=2.1.0.40", true, ""},
      {"older generation too old", "mb Description=KRNX Mainboard V1.x;System SW=2.0.0.99", false, "FW 2.0.1"},
      {"newer generation at its minimum", "mb Description=KRNX Mainboard V2.x;System SW=2.0.0.100", true, ""},
      {"veded has no minimum", "mb Description=Ferrowyn Veded Mainboard;System SW=0.1", true, ""},
      {"unknown model has no minimum", "mb Description=Other;System SW=0.1", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start("request 0x31 ok\n", "mb SN=4711;" + c.versions);
    EXPECT_EQ(member_->shutdownDevice(), c.sent);
    EXPECT_EQ(requestsOf(0x31, c.sent ? 1 : 0), c.sent ? 1u : 0u);
    if (!c.sent) {
      EXPECT_EQ(lastError(), std::make_pair(QLXMember::kErrorVersionTooOld, c.errorText));
    }
    member_.reset();
    rig_.reset();
  }
}

// The power-backup version: the logger is asked twice (the first answer goes to the control
// unit), the second answer is the result. A refused query gives an empty text and leaves the
// member's error alone; the communication object keeps its own (100).
TEST_F(MemberFirmwareUpdate, PowerBackupVersionIsAskedTwiceAndFailuresGiveAnEmptyText) {
  const std::string files = "0001 0001 00000002 " + membertest::text16("PB-1.2.3.45678901234");
  const std::string otherFiles = "0001 0001 00000002 " + membertest::text16("PB-7.7.7.7");
  struct Case {
    const char* name;
    std::string rule;
    std::string version;
    std::string shown;  // the control unit's second text
    int32_t communicationError;
  };
  const Case cases[] = {
      {"the second answer counts", "request 0x9e ok " + files + " | ok " + otherFiles + "\n", "7.7.7.7",
       "Internal Power Backup Version 1.2.3.45678", 0},
      {"no power backup files", "request 0x9e ok 0000\n", "", "Internal Power Backup Version ", 0},
      {"refused query", "request 0x9e error 5 no backup\n", "", "Internal Power Backup Version ", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The logger time that connecting asks for on its own thread is answered, so that no
    // error of it mixes with the query's.
    start(c.rule + "request 0x05 ok 0000000100000005\n");
    std::string text;
    member_->getLoggerCommunication().getLastError(text);  // what connecting left
    EXPECT_EQ(member_->getInternalPBVersion(), c.version);
    EXPECT_EQ(requestsOf(0x9e, 2), 2u);
    EXPECT_TRUE(waitForText("Check integrated Power Backup Version ..."));
    EXPECT_TRUE(waitForText(c.shown));
    EXPECT_EQ(lastError(), std::make_pair(0, std::string()));
    EXPECT_EQ(member_->getLoggerCommunication().getLastError(text), c.communicationError) << text;
    member_.reset();
    rig_.reset();
  }
}

// Without a logger the query stops after the first control-unit text: an empty text and
// "not connected".
TEST(MemberPowerBackupVersion, WithoutALoggerTheVersionIsEmpty) {
  membertest::registerFactories();
  QLXMember member(&kClientLog, loggertest::loggerAt(1));
  EXPECT_EQ(member.getInternalPBVersion(), "");
  std::string text;
  EXPECT_EQ(member.takeLastError(text), QLXMember::kErrorNotConnected);
}

}  // namespace
}  // namespace MemberFirmwareTest

namespace MemberFirmwareTest {
namespace {

// The discovery port of the two-logger test (see the resource lock in CMakeLists.txt).
constexpr uint16_t kJointRestartUdpPort = 39117;
// Two updates, two restarts and the discovery between them run in real time: at the usual speed
// a loaded machine's pause of a few hundred milliseconds already ends the 420 s restart wait.
constexpr int kJointRestartSpeed = 40;
// A restarted logger stays away for a few of the detector's 100 ms scans, so that its absence is
// seen by two scans in a row however the scans fall.
constexpr const char* kJointRestartDownMs = "500";

// Two members of one client update at the same time with a joint restart: neither restarts
// its logger before both have installed the firmware, and both wait for the stable cluster.
TEST(MemberJointRestart, NoMemberRestartsBeforeAllAreReady) {
  ScaledClock clock(kJointRestartSpeed, 20ms);
  const platform::ScopedClock scoped(clock);
  const loggertest::RealLengthFtpTimeouts ftpTimeouts(kJointRestartSpeed);
  const loggertest::TestFtpAccount account;
  testsupport::TempDir dir;
  const std::string package = dir.file("pkg.bin");
  std::ofstream(package, std::ios::binary) << std::string(3000, 'p');
  // The second logger takes longer to install (100 s of the test clock).
  const std::vector<std::pair<std::string, std::string>> loggers = {{"4801", "request 0x06 ok\n"},
                                                                    {"4802", "request 0x06 after 200 ; ok\n"}};
  std::vector<std::unique_ptr<SimLoggerWithFtp>> rigs;
  std::vector<uint16_t> udpPorts;
  for (const auto& [number, update] : loggers) {
    const std::string address = std::string("127.0.0.") + number[3];
    rigs.push_back(std::make_unique<SimLoggerWithFtp>(
        loggerScript(number, "mb SN=" + number + ";System SW=3.1.0.1") + "request 0x0e ok\n" + update +
            "request 0x3e ok ; restart " + kJointRestartDownMs + "\nrestarted request 0x0f ok 010000\n",
        address));
    // One discovery port for the cluster, as on a vehicle: fixed, so the test program holds
    // its ctest resource lock.
    ASSERT_TRUE(rigs.back()->logger().command("udp listen " + std::to_string(kJointRestartUdpPort)));
    ASSERT_TRUE(rigs.back()->logger().command("udp identity ip=" + address + " mbnr=" + number));
    for (const std::string& line : rigs.back()->logger().lines()) {
      if (line.rfind("UDPPORT discovery ", 0) == 0) udpPorts.push_back(static_cast<uint16_t>(std::stoul(line.substr(18))));
    }
  }
  ASSERT_EQ(udpPorts, std::vector<uint16_t>(2, kJointRestartUdpPort));
  LoggerDetector::setDefaultSettings(disctest::loopbackSettings(9));
  CommonLoggerDetector* detector = CommonLoggerDetector::getInstance();
  detector->reconfigure(disctest::loopbackSettings(kJointRestartUdpPort));

  RecordingMemberEvents events;  // one client: its events in the order they came
  std::vector<std::unique_ptr<QLXMember>> members;
  for (auto& rig : rigs) {
    LoggerConnectionInfo info = loggertest::loggerAt(rig->logger().port(), rig->ftp().port());
    info.ipAddress = rig->logger().address();
    members.push_back(std::make_unique<QLXMember>(&kClientLog, info));
    members.back()->setClientListener(&events);
    ASSERT_TRUE(members.back()->connectToLogger(false));
  }
  QLXFirmwareUpdateStatusMap* map = QLXFirmwareUpdateStatusMap::getInstance();
  map->setClusterSource([] {
    SimpleQLXCluster cluster;
    for (const char* number : {"4801", "4802"}) {
      LoggerConnectionInfo info;
      info.mainboardNumber = number;
      info.ipAddress = std::string("127.0.0.") + number[3];
      cluster.members.push_back(info);
    }
    return std::vector<SimpleQLXCluster>{cluster};
  });
  const int client = 0;
  for (auto& member : members) map->addMember(&client, member.get());
  LogCapture log;
  std::vector<std::future<bool>> updates;
  for (auto& member : members) {
    QLXMember* m = member.get();
    updates.push_back(std::async(std::launch::async, [m, &package] { return m->updateFirmware(package, false, true, true); }));
  }
  for (size_t i = 0; i < updates.size(); ++i) {
    std::string text;
    const bool ok = updates[i].get();
    const int32_t code = members[i]->takeLastError(text);
    EXPECT_TRUE(ok) << code << " " << text;
  }
  for (auto& member : members) map->removeMember(member.get());
  map->setClusterSource({});
  detector->reconfigure(disctest::loopbackSettings(9));
  const std::vector<std::string> logged = log.take();
  // A failure is timing on a loaded machine or a real fault: the client's log tells which.
  struct LogOnFailure {
    const std::vector<std::string>& lines;
    ~LogOnFailure() {
      if (!::testing::Test::HasFailure()) return;
      for (const std::string& line : lines) std::fprintf(stderr, "log: %s\n", line.c_str());
    }
  } const logOnFailure{logged};

  const std::vector<std::string> lines = events.events();
  std::vector<size_t> ready;
  std::vector<size_t> restart;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("[text 95]") != std::string::npos) ready.push_back(i);
    if (lines[i].find("[text 96]") != std::string::npos) restart.push_back(i);
  }
  ASSERT_EQ(ready.size(), 2u);
  ASSERT_EQ(restart.size(), 2u);
  EXPECT_LT(ready.back(), restart.front());
  EXPECT_EQ(linesWith(logged, "Wait for stable QLX cluster").size(), 2u);
  EXPECT_TRUE(linesWith(logged, "timeout").empty());
  for (auto& rig : rigs) EXPECT_EQ(loggertest::requestsFor(rig->logger(), 0x3e, 1).size(), 1u);
}

}  // namespace
}  // namespace MemberFirmwareTest

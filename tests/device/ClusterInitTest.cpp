// The cluster's online initialisation, its working folder and the synchronisation of its
// merged database, against three simulated loggers with their FTP servers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/CommonFunc.h"
#include "device/base/ChannelTypeCodes.h"
#include "device/ClusterTestSupport.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXImage.h"
#include "rdb/QLXRdbWrapper.h"
#include "support/LogCapture.h"

namespace ClusterInitTest {
namespace {

namespace fs = std::filesystem;
using clustertest::LoggerSpec;
using clustertest::SimCluster;
using membertest::HiddenSettingsFile;
using testsupport::TempDir;

// ---- what the loggers serve ---------------------------------------------------------------------

// Rules of a logger that serves everything a full initialisation downloads: its own
// configuration, the database at rdbPath and the other databases; closing trace files is
// refused (no pause before the download).
std::string memberRules(const TempDir& dir, int i, const std::string& rdbPath) {
  return clustertest::memberInitialisationRules(dir, i, rdbPath) + "request 0x08 error 1 busy\n";
}

// The database of logger i: a start-up, `count` blocks named after the logger, a shut-down.
std::string loggerRdb(const TempDir& dir, int i, int count, const std::string& name = "rdb.sqlite") {
  std::vector<std::pair<uint64_t, std::string>> blocks;
  for (int b = 0; b < count; ++b)
    blocks.emplace_back(2 + b, "m" + std::to_string(i) + "_" + std::to_string(b) + ".qdt");
  return membertest::makeRdb(dir.file("logger" + std::to_string(i) + "/" + name), 1, blocks,
                             static_cast<uint64_t>(2 + count));
}

// Three loggers 12, 13, 14 with two blocks each; `extra` adds rules per logger (they replace
// the rules of the same ID), `firmware` the firmware per logger.
std::vector<LoggerSpec> threeLoggers(const TempDir& dir, const std::vector<std::string>& extra = {"", "", ""},
                                     const std::vector<std::string>& firmware = {"4.2.0.901", "4.2.0.901",
                                                                                 "4.2.0.901"}) {
  std::vector<LoggerSpec> specs;
  for (int i = 0; i < 3; ++i) {
    LoggerSpec spec;
    spec.mainboardNumber = std::to_string(12 + i);
    spec.extraRules = memberRules(dir, i, loggerRdb(dir, i, 2)) + extra.at(static_cast<size_t>(i));
    spec.firmware = firmware.at(static_cast<size_t>(i));
    specs.push_back(spec);
  }
  return specs;
}

// The rows of a query by the sqlite3 program, one line each, columns joined by "|".
std::string sqlite(const TempDir& dir, const std::string& db, const std::string& query) {
  const std::string out = dir.file("sqlite.out");
  const int rc = testsupport::runCommand("sqlite3 -batch '" + db + "' '" + query + "' >'" + out + "' 2>&1");
  EXPECT_EQ(rc, 0) << testsupport::readFile(out);
  return testsupport::readFile(out);
}

std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A member's failures of its recovery step are another subject; the hidden file keeps it off.
constexpr const char* kNoRecovery = "recoverCorruptFiles=false\n";

class ClusterInit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 missing";
  }
  TempDir dir_;
};

// ---- the full initialisation ----------------------------------------------------------------------

TEST_F(ClusterInit, ThreeLoggersGiveOneMergedDatabaseAndOneNumbering) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  SimCluster cluster(threeLoggers(dir_));
  testsupport::LogCapture log;
  ASSERT_TRUE(cluster.device().initOnline(true)) << cluster.lastError();
  EXPECT_TRUE(log.contains("init online done"));

  const std::string folder = cluster.temp() + "QLX/";
  EXPECT_EQ(cluster.device().getTmpImageFolder(), folder);
  const std::string merged = folder + "rdb/rdb.sqlite";
  ASSERT_TRUE(fs::exists(merged));
  // One row per member in list order; the members' positions 1, 2, 3 show as their TTY starts.
  EXPECT_EQ(sqlite(dir_, merged, "SELECT Mainboardnumber, IP, CANOffset, SerialOffset, TTYOffset FROM QLXTbl"),
            "12|127.0.0.2|1|1|1\n13|127.0.0.3|11|11|2\n14|127.0.0.4|21|21|3\n");
  EXPECT_EQ(sqlite(dir_, merged, "SELECT FileName FROM TraceBlockTbl ORDER BY FileName"),
            "m0_0.qdt\nm0_1.qdt\nm1_0.qdt\nm1_1.qdt\nm2_0.qdt\nm2_1.qdt\n");
  EXPECT_EQ(cluster.device().getClusterRdb().getTraceBlockTbl().size(), 6u);
  EXPECT_EQ(cluster.device().getClusterRdb().copyQLXTbl().size(), 3u);

  // Every member initialised below the cluster folder; the image and the numbering are built.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cluster.member(i).getInitState(), 1);
    EXPECT_EQ(cluster.member(i).getTmpImageFolder().rfind(folder, 0), 0u);
  }
  EXPECT_EQ(cluster.device().getClusterImage().getMainboardNumbers(), (std::vector<uint32_t>{12, 13, 14}));
  const Channel* hs1 = cluster.device().getClusterImage().findChannel(CH_CAN, 0, 13);
  ASSERT_NE(hs1, nullptr);
  EXPECT_EQ(hs1->getOffset(), 11);
  bool combineStatus = false;
  for (const std::string& e : cluster.events().events()) combineStatus = combineStatus || e.rfind("userMessage 4 ", 0) == 0;
  EXPECT_TRUE(combineStatus);
}

TEST_F(ClusterInit, AConfigurationOnlyRunNeverMerges) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  SimCluster cluster(threeLoggers(dir_));
  testsupport::LogCapture log;
  ASSERT_TRUE(cluster.device().initOnline(false)) << cluster.lastError();
  EXPECT_FALSE(fs::exists(cluster.temp() + "QLX/rdb/rdb.sqlite"));
  EXPECT_TRUE(cluster.device().getClusterRdb().getTraceBlockTbl().empty());
  EXPECT_FALSE(log.contains("validate channel offsets"));
  EXPECT_TRUE(log.contains("Calculate channel offsets"));
  EXPECT_EQ(cluster.device().getClusterImage().getMainboardNumbers(), (std::vector<uint32_t>{12, 13, 14}));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(cluster.requestCount(i, 0x09), 0u) << i;
}

TEST_F(ClusterInit, WhenTheSecondMemberFailsTheOthersFinishAndItsErrorRemains) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  SimCluster cluster(threeLoggers(dir_, {"", "request 0x0b error 7 config broken\n", ""}));
  testsupport::LogCapture log;
  EXPECT_FALSE(cluster.device().initOnline(true));
  EXPECT_NE(cluster.lastError().find("config broken"), std::string::npos) << cluster.lastError();
  EXPECT_TRUE(log.contains("Init QLXMember 127.0.0.3 failed."));
  EXPECT_TRUE(log.contains("Init single devices failed"));
  // The first and the third ran to their end: they downloaded their databases.
  EXPECT_EQ(cluster.member(0).getInitState(), 1);
  EXPECT_EQ(cluster.member(2).getInitState(), 1);
  EXPECT_GE(cluster.requestCount(0, 0x09), 1u);
  EXPECT_GE(cluster.requestCount(2, 0x09), 1u);
  EXPECT_FALSE(fs::exists(cluster.temp() + "QLX/rdb/rdb.sqlite"));
}

// The second logger goes down when asked for its database and stays down until the test brings
// it back: the run fails with that member's lost link while the others finish, and the next
// run, with the logger back, merges all three.
TEST_F(ClusterInit, ALoggerRestartingInTheMiddleFailsTheRunAndTheNextRunMergesAll) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  const std::string again = "restarted request 0x09 prepare 1 /tmp/rdb.sqlite from " + loggerRdb(dir_, 1, 2) + "\n";
  SimCluster cluster(threeLoggers(dir_, {"", "request 0x09 restart never\n" + again, ""}));
  testsupport::LogCapture log;
  EXPECT_FALSE(cluster.device().initOnline(true));
  ASSERT_TRUE(cluster.logger(1).waitForDown());
  // The member's own error: its link was lost, not a time-out nor an exception.
  std::string text;
  EXPECT_EQ(cluster.device().getLastError(text), QLXMember::kErrorNotAvailable) << text;
  EXPECT_EQ(text, "Lost connection to QDP bus server.");
  EXPECT_TRUE(log.contains("Init QLXMember 127.0.0.3 failed."));
  EXPECT_TRUE(log.contains("Init single devices failed"));
  EXPECT_FALSE(log.contains("init online done"));
  EXPECT_EQ(cluster.member(0).getInitState(), 1);
  EXPECT_EQ(cluster.member(2).getInitState(), 1);
  EXPECT_NE(cluster.member(1).getInitState(), 1);
  EXPECT_GE(cluster.requestCount(0, 0x09), 1u);
  EXPECT_GE(cluster.requestCount(2, 0x09), 1u);
  // No merged database from two of three members.
  EXPECT_FALSE(fs::exists(cluster.temp() + "QLX/rdb/rdb.sqlite"));
  EXPECT_TRUE(cluster.device().getClusterRdb().getTraceBlockTbl().empty());

  ASSERT_TRUE(cluster.logger(1).command("up"));
  ASSERT_TRUE(cluster.logger(1).waitForUp());
  ASSERT_TRUE(cluster.device().initOnline(true)) << cluster.lastError();
  const std::string merged = cluster.temp() + "QLX/rdb/rdb.sqlite";
  EXPECT_EQ(sqlite(dir_, merged, "SELECT Mainboardnumber, IP FROM QLXTbl"),
            "12|127.0.0.2\n13|127.0.0.3\n14|127.0.0.4\n");
  EXPECT_EQ(sqlite(dir_, merged, "SELECT FileName FROM TraceBlockTbl ORDER BY FileName"),
            "m0_0.qdt\nm0_1.qdt\nm1_0.qdt\nm1_1.qdt\nm2_0.qdt\nm2_1.qdt\n");
  EXPECT_EQ(cluster.device().getClusterRdb().getTraceBlockTbl().size(), 6u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(cluster.member(i).getInitState(), 1) << i;
}

// The second logger's FTP link breaks in the middle of its default configuration, after its
// versions request left a refused power-backup query behind (tolerated): the run reports the
// broken transfer, not the refusal.
TEST_F(ClusterInit, AMemberWhoseTransferBreaksReportsTheTransferNotAnEarlierToleratedRefusal) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  // Bytes that do not compress, so that the zip is large enough to break in the middle.
  std::mt19937 random(29);
  std::string noise(256 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  testsupport::writeFile(dir_.file("noise.bin"), noise);
  const std::string big = membertest::makeZip(dir_, dir_.file("logger1/dconfig.zip"),
                                              {"noise.bin=" + dir_.file("noise.bin")});
  SimCluster cluster(threeLoggers(dir_, {"", "request 0x1f prepare 1 /tmp/dconfig.zip from " + big + "\n", ""}));
  testsupport::FtpFaults faults;
  faults.dataFaults.push_back({"RETR", "drop", 128 * 1024, 1});
  cluster.sim(1).ftp().setFaults(faults);
  EXPECT_FALSE(cluster.device().initOnline(false));
  ASSERT_GE(cluster.requestCount(1, 0x9c), 1u) << "the power-backup query was refused first";
  std::string text;
  const int32_t code = cluster.device().getLastError(text);
  EXPECT_EQ(code, 10) << text;
  EXPECT_EQ(text.find("not available"), std::string::npos) << text;
  EXPECT_EQ(cluster.member(0).getInitState(), 1);
  EXPECT_NE(cluster.member(1).getInitState(), 1);
}

TEST_F(ClusterInit, UnequalFirmwareFailsWith80AndStillBuildsTheImage) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  SimCluster cluster(threeLoggers(dir_, {"", "", ""}, {"4.2.0.901", "4.2.0.901", "4.2.0.902"}));
  testsupport::LogCapture log;
  EXPECT_FALSE(cluster.device().initOnline(true));
  std::string text;
  EXPECT_EQ(cluster.device().getLastError(text), QLXDeviceInterface::kErrorUnequalFirmware);
  EXPECT_NE(text.find("4.2.0.902"), std::string::npos) << text;
  EXPECT_TRUE(log.contains("Inconsistent FW-Versions on QLX "));
  EXPECT_EQ(cluster.device().getClusterImage().getMainboardNumbers(), (std::vector<uint32_t>{12, 13, 14}));
  EXPECT_FALSE(fs::exists(cluster.temp() + "QLX/rdb/rdb.sqlite"));
}

TEST_F(ClusterInit, TheHiddenSwitchTurnsBothChecksIntoWarnings) {
  const HiddenSettingsFile hidden(dir_, std::string(kNoRecovery) + "checkForEqualFWVersionForQLX=false\n");
  // The third logger numbers its channels as the first does: CAN and serial collide.
  std::vector<LoggerSpec> specs = threeLoggers(dir_, {"", "", ""}, {"4.2.0.901", "4.2.0.901", "4.2.0.902"});
  specs[2].extraRules = memberRules(dir_, 0, loggerRdb(dir_, 2, 2));
  SimCluster cluster(specs);
  testsupport::LogCapture log;
  ASSERT_TRUE(cluster.device().initOnline(true)) << cluster.lastError();
  EXPECT_EQ(log.count("Inconsistent FW-Versions on QLX "), 1u);
  EXPECT_EQ(log.count("Invalid QLX casdading on "), 1u);
  EXPECT_EQ(log.count("Continue anyway due to activated hidden switch."), 2u);
  EXPECT_TRUE(log.contains("init online done"));
}

TEST(ClusterFirmwareSetting, OnlyFalseValuesTurnTheChecksOff) {
  TempDir dir;
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"checkForEqualFWVersionForQLX=false\n", false},
      {"checkForEqualFWVersionForQLX=FALSE\n", false},
      {"checkForEqualFWVersionForQLX=0\n", false},
      {"checkForEqualFWVersionForQLX=no\n", true},
      {"checkForEqualFWVersionForQLX=true\n", true},
      {"[other]\ncheckForEqualFWVersionForQLX=false\n", true},
  };
  for (const auto& [content, enforced] : cases) {
    const HiddenSettingsFile hidden(dir, content);
    EXPECT_EQ(QLXDeviceInterface::isEqualFirmwareCheckEnforced(), enforced) << content;
  }
}

// ---- connection, folders and the user's data -----------------------------------------------------

// Lets a test put the interface's image directory where an offline initialisation leaves it.
class DeviceWithImageFolder : public QLXDeviceInterface {
 public:
  using QLXDeviceInterface::QLXDeviceInterface;
  void setImageFolder(const std::string& folder) { tmpImageFolder_ = folder; }
};

TEST_F(ClusterInit, AMemberNotConnectedFailsBeforeTheImageFolderIsTouched) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  SimCluster cluster(threeLoggers(dir_));
  ASSERT_TRUE(cluster.device().initOnline(false)) << cluster.lastError();
  const std::string folder = cluster.device().getTmpImageFolder();
  const std::set<std::string> before = filesIn(folder);
  ASSERT_FALSE(before.empty());

  ASSERT_TRUE(cluster.logger(1).command("restart never"));
  ASSERT_TRUE(cluster.logger(1).waitForDown());
  cluster.member(1).disconnect();
  EXPECT_FALSE(cluster.device().initOnline(true));
  std::string text;
  EXPECT_EQ(cluster.device().getLastError(text), QLXDeviceInterface::kErrorNotConnected);
  EXPECT_EQ(cluster.device().getTmpImageFolder(), folder);
  EXPECT_EQ(filesIn(folder), before);
}

TEST_F(ClusterInit, ANewRunNeverRemovesAFolderItDidNotMake) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  SimCluster cluster(threeLoggers(dir_));
  DeviceWithImageFolder device(&cluster.members());
  device.setTempDirectory(cluster.temp());
  device.setClientListener(&cluster.events());

  // After an offline initialisation the image directory is the user's data set.
  const std::string userSet = dir_.str() + "/my data set/";
  testsupport::writeFile(userSet + "rdb/rdb.sqlite", "the user's database");
  device.setImageFolder(userSet);
  std::string text;
  ASSERT_TRUE(device.initOnline(false)) << device.getLastError(text) << " " << text;
  EXPECT_EQ(testsupport::readFile(userSet + "rdb/rdb.sqlite"), "the user's database");
  EXPECT_EQ(device.getTmpImageFolder(), cluster.temp() + "QLX/");

  // The folder it made itself goes with the next run, and comes back fresh.
  testsupport::writeFile(cluster.temp() + "QLX/stale.txt", "old");
  ASSERT_TRUE(device.initOnline(false));
  EXPECT_FALSE(fs::exists(cluster.temp() + "QLX/stale.txt"));
}

// ---- working folder choice --------------------------------------------------------------------

class ClusterFolder : public ::testing::Test {
 protected:
  ClusterFolder() {
    temp_ = dir_.str() + "/temp/";
    fs::create_directories(temp_);
    device_.setTempDirectory(temp_);
  }
  ~ClusterFolder() override {
    // Give back the rights the test took so that the folder can go.
    for (const char* name : {"QLX", "QLX_try1", "QLX_try2"}) ::chmod((temp_ + name).c_str(), 0700);
  }
  // A folder with a file in it that this user cannot remove.
  void makeUnremovable(const std::string& name) {
    testsupport::writeFile(temp_ + name + "/kept.txt", "kept");
    ASSERT_EQ(::chmod((temp_ + name).c_str(), 0500), 0);
  }
  static bool root() { return ::geteuid() == 0; }

  TempDir dir_;
  std::string temp_;
  QLXDeviceInterface device_{nullptr};
};

TEST_F(ClusterFolder, AFreeTemporaryDirectoryGivesQLXAndTheMergedFileBelowIt) {
  device_.createClusterFolder();
  EXPECT_EQ(device_.getTmpImageFolder(), temp_ + "QLX/");
  EXPECT_EQ(device_.getMergedRdbPath(), temp_ + "QLX/rdb/rdb.sqlite");
  EXPECT_TRUE(fs::is_directory(temp_ + "QLX/rdb"));
}

TEST_F(ClusterFolder, AnOldQLXFolderIsEmptiedAndTakenAgain) {
  testsupport::writeFile(temp_ + "QLX/rdb/rdb.sqlite", "old");
  device_.createClusterFolder();
  EXPECT_EQ(device_.getTmpImageFolder(), temp_ + "QLX/");
  EXPECT_FALSE(fs::exists(temp_ + "QLX"));
}

TEST_F(ClusterFolder, UnremovableFoldersMoveOnToTheNextAttempt) {
  if (root()) GTEST_SKIP() << "root removes any folder";
  makeUnremovable("QLX");
  testsupport::writeFile(temp_ + "QLX_try1/old.txt", "old");
  device_.createClusterFolder();
  EXPECT_EQ(device_.getTmpImageFolder(), temp_ + "QLX_try1/");
  EXPECT_FALSE(fs::exists(temp_ + "QLX_try1/old.txt"));

  makeUnremovable("QLX_try1");
  device_.createClusterFolder();
  EXPECT_EQ(device_.getTmpImageFolder(), temp_ + "QLX_try2/");
  EXPECT_TRUE(fs::exists(temp_ + "QLX/kept.txt"));
}

// Names taken by files cannot be made folders: they count as unremovable, also for root.
TEST_F(ClusterFolder, FilesInTheWayAreSkippedLikeUnremovableFolders) {
  testsupport::writeFile(temp_ + "QLX", "a file");
  testsupport::writeFile(temp_ + "QLX_try1", "a file");
  device_.createClusterFolder();
  EXPECT_EQ(device_.getTmpImageFolder(), temp_ + "QLX_try2/");
  EXPECT_EQ(testsupport::readFile(temp_ + "QLX"), "a file");
  EXPECT_EQ(device_.getMergedRdbPath(), temp_ + "QLX_try2/rdb/rdb.sqlite");
}

TEST_F(ClusterFolder, ALinkNamedQLXIsNeverFollowed) {
  const std::string outside = dir_.str() + "/outside/";
  testsupport::writeFile(outside + "precious.txt", "keep me");
  fs::create_directory_symlink(outside, temp_ + "QLX");
  fs::create_directory_symlink(dir_.str() + "/gone", temp_ + "QLX_try1");
  device_.createClusterFolder();
  EXPECT_EQ(device_.getTmpImageFolder(), temp_ + "QLX_try2/");
  EXPECT_EQ(testsupport::readFile(outside + "precious.txt"), "keep me");
}

// ---- parallel member initialisation ----------------------------------------------------------------

// A client whose answers come from the member's task thread and call back into the interface
// and into the member it serves, as a host's listener may.
class CallingBackEvents : public RecordingMemberEvents {
 public:
  QLXDeviceInterface* device = nullptr;
  QLXMember* member = nullptr;
  std::thread::id caller;
  bool javaClientMode() override {
    const bool sameFolder = member->getTmpImageFolder().rfind(device->getTmpImageFolder(), 0) == 0;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (sameFolder && std::this_thread::get_id() != caller) ++callsFromTasks_;
    return false;
  }
  int callsFromTasks() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return callsFromTasks_;
  }

 private:
  std::mutex mutex_;
  int callsFromTasks_ = 0;
};

TEST_F(ClusterInit, AListenerThatCallsBackFromTheTasksDoesNotDeadlock) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  SimCluster cluster(threeLoggers(dir_));
  std::vector<CallingBackEvents> events(3);
  for (size_t i = 0; i < 3; ++i) {
    events[i].temporary = cluster.temp();
    events[i].device = &cluster.device();
    events[i].member = &cluster.member(i);
    events[i].caller = std::this_thread::get_id();
    cluster.member(i).setClientListener(&events[i]);
  }
  ASSERT_TRUE(cluster.device().initOnline(true)) << cluster.lastError();
  for (size_t i = 0; i < 3; ++i) EXPECT_GE(events[i].callsFromTasks(), 1) << i;
}

// The first requests of two members get no answer until both have asked: a sequential
// initialisation would never reach the second member's request.
TEST_F(ClusterInit, MembersInitialiseSideBySide) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  const std::string held = "request 0x2f silent | ok " + membertest::text16("") + "\n";
  SimCluster cluster(threeLoggers(dir_, {held, held, ""}));
  auto run = std::async(std::launch::async, [&] { return cluster.device().initOnline(false); });
  const auto isRequired = [](const simlogger::ReceivedRecord& r) { return r.isRequest() && r.protocolId() == 0x2f; };
  EXPECT_EQ(cluster.logger(0).waitForRecords(isRequired).size(), 1u);
  EXPECT_EQ(cluster.logger(1).waitForRecords(isRequired).size(), 1u);
  for (size_t i = 0; i < 2; ++i) ASSERT_TRUE(cluster.logger(i).command("send answer 0x2f ok " + membertest::text16("")));
  EXPECT_TRUE(run.get()) << cluster.lastError();
}

TEST_F(ClusterInit, AnInterruptStopsTheMembersAndTheNextRunStartsClean) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  const std::string held = "request 0x2f silent | ok " + membertest::text16("") + "\n";
  SimCluster cluster(threeLoggers(dir_, {"", held, ""}));
  auto run = std::async(std::launch::async, [&] { return cluster.device().initOnline(true); });
  const auto isRequired = [](const simlogger::ReceivedRecord& r) { return r.isRequest() && r.protocolId() == 0x2f; };
  ASSERT_EQ(cluster.logger(1).waitForRecords(isRequired).size(), 1u);

  // The client's interrupt, from another thread and without any lock of the interface.
  for (size_t i = 0; i < 3; ++i) cluster.member(i).interruptInit();
  cluster.device().getClusterRdb().interruptInit();
  ASSERT_TRUE(cluster.logger(1).command("send answer 0x2f ok " + membertest::text16("")));
  EXPECT_FALSE(run.get());
  std::string text;
  EXPECT_EQ(cluster.device().getLastError(text), QLXMember::kErrorInterrupted) << text;

  // The next run clears the cluster database's interrupt and reads the whole merged file.
  ASSERT_TRUE(cluster.device().initOnline(true)) << cluster.lastError();
  EXPECT_EQ(cluster.device().getClusterRdb().getTraceBlockTbl().size(), 6u);
}

// ---- synchronisation ----------------------------------------------------------------------------

TEST_F(ClusterInit, SynchronisationTakesWhatTheLoggersRecordedSince) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  SimCluster cluster(threeLoggers(dir_));
  ASSERT_TRUE(cluster.device().initOnline(true)) << cluster.lastError();
  const std::string rdbFolder = cluster.temp() + "QLX/rdb/";

  for (int i = 0; i < 3; ++i) {
    const std::string more = loggerRdb(dir_, i, 3 + i, "more.sqlite");
    ASSERT_TRUE(cluster.logger(static_cast<size_t>(i))
                    .command("rule ClientHandler 0x09 prepare 1 /tmp/rdb.sqlite from " + more));
  }
  ASSERT_TRUE(cluster.device().synchronizeRdb(false)) << cluster.lastError();
  EXPECT_EQ(cluster.device().getClusterRdb().getTraceBlockTbl().size(), 3u + 4u + 5u);
  EXPECT_EQ(sqlite(dir_, rdbFolder + "rdb.sqlite", "SELECT count(*) FROM TraceBlockTbl"), "12\n");
  // The merged file took the old one's name: nothing else is left in the folder.
  EXPECT_EQ(filesIn(rdbFolder), (std::set<std::string>{"rdb.sqlite"}));
}

TEST_F(ClusterInit, AFailedMemberUpdateLeavesTheDatabaseFolderAsItWas) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  SimCluster cluster(threeLoggers(dir_));
  ASSERT_TRUE(cluster.device().initOnline(true)) << cluster.lastError();
  const std::string rdbFolder = cluster.temp() + "QLX/rdb/";
  const std::set<std::string> before = filesIn(rdbFolder);
  const std::string content = testsupport::readFile(rdbFolder + "rdb.sqlite");

  ASSERT_TRUE(cluster.logger(1).command("rule ClientHandler 0x09 error 9 no database"));
  EXPECT_FALSE(cluster.device().synchronizeRdb(false));
  EXPECT_NE(cluster.lastError().find("no database"), std::string::npos) << cluster.lastError();
  EXPECT_EQ(filesIn(rdbFolder), before);
  EXPECT_EQ(testsupport::readFile(rdbFolder + "rdb.sqlite"), content);
  EXPECT_EQ(cluster.device().getClusterRdb().getTraceBlockTbl().size(), 6u);
}

TEST_F(ClusterInit, SynchronisingAClusterInitialisedWithoutDatabaseFailsWith23) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  SimCluster cluster(threeLoggers(dir_));
  ASSERT_TRUE(cluster.device().initOnline(false)) << cluster.lastError();
  EXPECT_FALSE(cluster.device().synchronizeRdb(false));
  std::string text;
  EXPECT_EQ(cluster.device().getLastError(text), QLXDeviceInterface::kErrorFileNotWritable);
  EXPECT_EQ(text, cluster.temp() + "QLX/rdb/rdb.sqlite");
  EXPECT_FALSE(fs::exists(text));
}

TEST_F(ClusterInit, SynchronisingBeforeAnyInitialisationWritesNothing) {
  QLXDeviceInterface device(nullptr);
  const std::string cwdRdb = CommonFunc::getCurrentDirectory() + "rdb/";
  const bool existed = fs::exists(cwdRdb);
  EXPECT_FALSE(device.synchronizeRdb(false));
  std::string text;
  EXPECT_EQ(device.getLastError(text), QLXDeviceInterface::kErrorFileNotWritable);
  EXPECT_EQ(fs::exists(cwdRdb), existed);
}

// ---- duplicate mainboard numbers ----------------------------------------------------------------------

TEST_F(ClusterInit, ADuplicateMainboardNumberEndsTheRunWithoutHangOrCrash) {
  const HiddenSettingsFile hidden(dir_, kNoRecovery);
  std::vector<LoggerSpec> specs = threeLoggers(dir_);
  specs[2].mainboardNumber = "12";
  SimCluster cluster(specs);
  const bool ok = cluster.device().initOnline(true);
  std::string text;
  const int32_t code = cluster.device().getLastError(text);
  if (!ok) {
    EXPECT_NE(code, 0);
  } else {
    EXPECT_EQ(cluster.device().getClusterRdb().copyQLXTbl().size(), 3u);
  }
}

}  // namespace
}  // namespace ClusterInitTest

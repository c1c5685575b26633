// A member's online and offline initialisation and its database downloads, against the
// simulated logger and its FTP server, and over offline data sets the tests build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ClientLogHandler.h"
#include "common/HiddenSettings.h"
#include "common/LibraryVersion.h"
#include "communication/logger/LoggerTestSupport.h"
#include "config/ConfigTestSupport.h"
#include "device/KRNXDeviceImage.h"
#include "device/MemberTestSupport.h"
#include "device/QLXMember.h"
#include "device/RecordingMemberEvents.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"
#include "tracefiles/BlockRecoveryListener.h"

namespace MemberInitTest {
namespace {

namespace fs = std::filesystem;
using membertest::DiscoveryTable;
using membertest::HiddenSettingsFile;
using membertest::loggerScript;
using membertest::text16;
using membertest::text8;
using simlogger::SimLoggerWithFtp;
using testsupport::LogCapture;
using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

// Members and device images are handed the address of this object, so it sits at namespace scope
// and outlives every test body.
const LogInstance kClientLog("client", "member-init");

// GoogleTest calls SetUp once, after RUN_ALL_TESTS starts and before the first test, so the
// factories are in place before a test builds a member.
class InitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { membertest::registerFactories(); }
};
// The initialiser runs during static initialisation, before main, because an environment has to be
// added before RUN_ALL_TESTS. GoogleTest takes ownership of the object, so nothing here deletes
// it. When runsProgram returns false, nothing is registered and the pointer stays null.
const auto* const kEnvironment =
    testsupport::runsProgram("member_init_tests")
        ? ::testing::AddGlobalTestEnvironment(new InitEnvironment)
        : nullptr;

// The code is taken in a statement of its own because the same call fills the text; joined into
// one expression, the text could be read before it was written. Used behind an assertion's <<, it
// runs only when that assertion fails, so a passing test keeps its last error.
std::string lastErrorOf(QLXMember& member) {
  std::string text;
  const int32_t code = member.takeLastError(text);
  return std::to_string(code) + " " + text;
}

// Counts over everything the simulated logger has recorded since it started, so the result grows
// during a test. Tests that need a count per case start a new simulator for each case.
size_t requestCount(simlogger::SimLoggerProcess& logger, uint8_t id) {
  size_t n = 0;
  for (const auto& r : simlogger::requestsOf(logger.records())) {
    if (r.protocolId() == id) ++n;
  }
  return n;
}

// Interrupts a member from inside the initialisation: when a log line holding the text is
// written (on the initialising thread), the member's interruptInit runs before the next step.
class InterruptOnLogLine {
 public:
  // The text and the member are stored before the listener is registered, so the first line that
  // reaches onLine already finds both. Both are static, so there can be only one live instance at
  // a time.
  InterruptOnLogLine(QLXMember& member, std::string text) {
    trigger() = std::move(text);
    target().store(&member);
    ClientLogHandler::addLogListener(&InterruptOnLogLine::onLine);
  }
  // The listener goes first and the target is cleared afterwards. Tests declare this object after
  // the member, so it is destroyed before the member and no pointer to a dead member remains.
  ~InterruptOnLogLine() {
    ClientLogHandler::removeLogListener(&InterruptOnLogLine::onLine);
    target().store(nullptr);
  }
  InterruptOnLogLine(const InterruptOnLogLine&) = delete;
  InterruptOnLogLine& operator=(const InterruptOnLogLine&) = delete;
  // Set only after interruptInit has returned. Tests assert it so that a failed initialisation is
  // known to follow from the interrupt, and not from a log text that never matched.
  bool fired() const { return fired_().load(); }

 private:
  // The listener is a plain function without a context argument, so what it needs is kept in
  // function-local statics instead of in the object.
  static std::string& trigger() {
    static std::string text;
    return text;
  }
  // Atomic because a log line may come from a thread other than the one that created or destroys
  // the object.
  static std::atomic<QLXMember*>& target() {
    static std::atomic<QLXMember*> member{nullptr};
    return member;
  }
  static std::atomic<bool>& fired_() {
    static std::atomic<bool> done{false};
    return done;
  }
  static void onLine(const char* line) {
    if (std::string(line).find(trigger()) == std::string::npos) return;
    // The exchange claims the member and leaves null behind, so only the first matching line
    // interrupts. A matching line written from within interruptInit would find null and do
    // nothing.
    if (QLXMember* member = target().exchange(nullptr)) {
      member->interruptInit();
      fired_().store(true);
    }
  }
};

const char* const kVersions = "mb SN=77;System SW=4.2.0.901;mb Description=qVLito Mainboard";

// What the fixtures put on the logger and in the data sets.
class MemberInit : public ::testing::Test {
 protected:
  // Both paths end in a slash because the tests append names to them directly. The events object
  // also gets the temporary folder, since the member reaches it as its client listener.
  void SetUp() override {
    base_ = dir_.str() + "/images/";
    fs::create_directories(base_);
    temp_ = dir_.str() + "/temp/";
    fs::create_directories(temp_);
    events_.temporary = temp_;
  }

  // A reference database of `count` blocks (ids 2 ..) between a start-up and a shut-down.
  std::string makeRdb(const std::string& path, int count) {
    std::vector<std::pair<uint64_t, std::string>> blocks;
    // Ids start at 2 because 1 is used for the start-up. With count 3 the blocks get ids 2, 3 and
    // 4 with files b0.qdt to b2.qdt, and the shut-down gets id 5, which is count + 2.
    for (int i = 0; i < count; ++i) blocks.emplace_back(static_cast<uint64_t>(i + 2), "b" + std::to_string(i) + ".qdt");
    return membertest::makeRdb(path, 1, blocks, static_cast<uint64_t>(count + 2));
  }

  // A zip made by Python's zipfile: entry name -> text.
  std::string makeZip(const std::string& zip, const std::map<std::string, std::string>& texts,
                      const std::map<std::string, std::string>& files = {}) {
    // The separator tells the two kinds of entry apart: "fdb.sqlite:=f" puts the text f into the
    // entry, while "rdb.sqlite=" followed by a path takes the content of that file.
    std::vector<std::string> specs;
    for (const auto& [name, text] : texts) specs.push_back(name + ":=" + text);
    for (const auto& [name, file] : files) specs.push_back(name + "=" + file);
    return membertest::makeZip(dir_, zip, specs);
  }

  // The prefix becomes part of the entry name, so "etc/" turns General.xml into etc/General.xml,
  // the layout of a data set. Without it the names stay bare.
  std::map<std::string, std::string> configFiles(const std::string& prefix = "") {
    std::map<std::string, std::string> files;
    for (const auto& [name, text] : configtest::wholeConfigurationFiles()) files[prefix + name] = text;
    return files;
  }

  // The script of a logger with firmware `firmware` that answers everything an
  // initialisation asks; `required` is its required-versions text ("" for none).
  std::string onlineScript(const std::string& versions, const std::string& required, int blocks = 3) {
    // The database is written to a fixed place, logger/rdb.sqlite, when the script is built. Tests
    // use that path afterwards to edit the file or to serve it again. The last rule refuses
    // request 0x08, so each initialisation that sends it has to cope with that failure.
    const std::string rdb = makeRdb(dir_.file("logger/rdb.sqlite"), blocks);
    return loggerScript("77", versions) + membertest::initialisationRules(dir_, required, rdb) +
           "request 0x08 error 1 busy\n";
  }

  // The firmware given here is what the client believes about the logger. It is independent of the
  // versions in the script: the download tests vary only this value and leave the script at
  // 4.2.0.901.
  LoggerConnectionInfo infoFor(SimLoggerWithFtp& sim, const std::string& firmware = "4.2.0.901") {
    LoggerConnectionInfo info = loggertest::loggerAt(sim.logger().port(), sim.ftp().port());
    info.name = "bench";
    info.firmwareVersion = firmware;
    return info;
  }

  // The connection is checked with EXPECT because ASSERT returns without a value and cannot be
  // used in a function that returns one. The member keeps using events_, which belongs to the
  // fixture and outlives it. Callers declare the simulator first, so the member goes before its
  // logger does.
  std::unique_ptr<QLXMember> connected(SimLoggerWithFtp& sim, const std::string& firmware = "4.2.0.901") {
    auto member = std::make_unique<QLXMember>(&kClientLog, infoFor(sim, firmware));
    member->setClientListener(&events_);
    member->setTempDirectory(temp_);
    EXPECT_TRUE(member->connectToLogger(false));
    return member;
  }

  // Keeps the order of the table, so a comparison with a vector checks the sequence of the blocks
  // as well as their ids.
  std::vector<uint64_t> blockIds(QLXMember& member) {
    std::vector<uint64_t> ids;
    for (const RdbTraceBlock& b : member.getRdbWrapper().getTraceBlockTbl()) ids.push_back(b.DataBaseEntryId);
    return ids;
  }

  // Declared first and therefore destroyed last, after the other fixture objects.
  TempDir dir_;
  std::string base_;
  std::string temp_;
  // One recorder serves all members of a test, so its events add up over the cases of a loop.
  RecordingMemberEvents events_;
  DiscoveryTable discovery_;
  loggertest::TestFtpAccount account_;
};

// ---- online initialisation --------------------------------------------------------------------

TEST_F(MemberInit, FullOnlineInitialisationBuildsTheImageFolderAndReadsTheDatabase) {
  const HiddenSettingsFile hidden(dir_, "recoverCorruptFiles=false\n");
  SimLoggerWithFtp sim(onlineScript(kVersions, "SWClientMin=5.0.4.10;Other=1.0"));
  auto member = connected(sim);
  // The base folder is passed here without its final slash. The check on base_, which has one,
  // shows that the member adds the separator itself; rfind with position 0 is a test for "starts
  // with".
  ASSERT_TRUE(member->initOnline(dir_.str() + "/images", true, 0));
  EXPECT_EQ(member->getInitState(), 1);

  const std::string folder = member->getTmpImageFolder();
  EXPECT_EQ(folder.rfind(base_, 0), 0u);
  // The semicolon between the entries has become a line break, with none added after the last
  // entry.
  EXPECT_EQ(readFile(folder + "requiredVersions.txt"), "SWClientMin=5.0.4.10\nOther=1.0");
  EXPECT_NE(readFile(folder + "versions.txt").find("System SW=4.2.0.901"), std::string::npos);
  for (const char* present : {"etc/General.xml", "etc/default/General.xml", "rdb/rdb.sqlite", "fdb/fdb.sqlite",
                              "fdb/KRNX_Firmware_faultCode.sqlite", "adb/adb.sqlite", "sdb/sdb.sqlite"}) {
    EXPECT_TRUE(fs::exists(folder + present)) << present;
  }
  // The archives are unpacked into etc and etc/default and then removed, so only their contents
  // may remain.
  for (const char* gone : {"config.zip", "defaultConfig.zip"}) EXPECT_FALSE(fs::exists(folder + gone)) << gone;

  // Three blocks were put in the database, so the ids are 2, 3 and 4.
  EXPECT_EQ(blockIds(*member), (std::vector<uint64_t>{2, 3, 4}));
  for (const RdbTraceBlock& b : member->getRdbWrapper().getTraceBlockTbl()) {
    EXPECT_TRUE(b.getLssFlag());
    EXPECT_EQ(b.getDataRootPath(), "/var/opt/ostrelin/data/");
  }
  EXPECT_EQ(member->getDeviceInfos().mainboardNumber, 77u);
  EXPECT_EQ(member->getDeviceInfos().firmwareVersion, "4.2.0.901");
  EXPECT_EQ(member->getDeviceImage()->getMainboardNumber(), 77u);
  // Closing the trace files failed: the client hears of it and the initialisation goes on.
  bool told = false;
  for (const std::string& e : events_.events()) told = told || e.rfind("userMessage 1 ", 0) == 0;
  EXPECT_TRUE(told);
}

TEST_F(MemberInit, ConfigurationOnlyTouchesNoDatabase) {
  SimLoggerWithFtp sim(onlineScript(kVersions, ""));
  auto member = connected(sim);
  ASSERT_TRUE(member->initOnline(base_, false, 0)) << lastErrorOf(*member);
  EXPECT_EQ(member->getInitState(), 1);
  // With false as the second argument none of the database requests may go out, and neither may
  // 0x08, which the script would answer with an error.
  for (uint8_t id : {0x08, 0x09, 0x18, 0x8f, 0x90}) EXPECT_EQ(requestCount(sim.logger(), id), 0u) << int(id);
  EXPECT_TRUE(fs::exists(member->getTmpImageFolder() + "etc/General.xml"));
  EXPECT_TRUE(member->getRdbWrapper().getTraceBlockTbl().empty());
}

TEST_F(MemberInit, OnlineFailuresStopWithTheirCode) {
  // A code of 0 marks a case that must succeed, and its text is not compared. For the others both
  // the code and the exact message count.
  struct Case {
    const char* name;
    std::string versions;
    std::string required;
    bool copyRdb;
    bool checkVersion;
    int32_t code;
    std::string text;
  };
  const Case cases[] = {
      {"logger demands a newer library", kVersions, "SWClientMin=5.1", false, true, 50,
       "Minimum Version: 5.1. Current Version: " + std::string(libraryVersion())},
      {"a newer build of the same release passes", kVersions, "SWClientMin=5.0.9.0", false, true, 0, ""},
      {"the client switched the rule off", kVersions, "SWClientMin=9.0", false, false, 0, ""},
      {"external storage on firmware without it", "mb SN=77;System SW=4.1.0.100", "", true, true, 29,
       "Download from external storage not supported by FW 4.1.0.100"},
  };
  const HiddenSettingsFile hidden(dir_, "recoverCorruptFiles=false\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own simulator and member, so no error or flag carries over from the case
    // before.
    SimLoggerWithFtp sim(onlineScript(c.versions, c.required));
    auto member = connected(sim);
    member->setCheckClientVersion(c.checkVersion);
    member->setCopyRdbFlag(c.copyRdb);
    const bool ok = member->initOnline(base_, true, 0);
    std::string text;
    // The error is taken once, ahead of the branches, so that the success branch can print it when
    // the initialisation failed unexpectedly.
    const int32_t code = member->takeLastError(text);
    if (c.code == 0) {
      EXPECT_TRUE(ok) << code << " " << text;
      EXPECT_EQ(member->getInitState(), 1);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(member->getInitState(), 0);
    }
  }
}

// Takes the logger's FTP server down (dropping every connection) when the recovery of corrupt
// blocks reports its first block, as a logger that restarts in the middle of it.
class FtpDropOnFirstBlock : public BlockRecoveryListener {
 public:
  explicit FtpDropOnFirstBlock(testsupport::FtpTestServer& ftp) : ftp_(ftp) {}
  void onStatusText(const std::string&) override {}
  bool onProgress(const std::string&, int) override {
    ftp_.setDown(testsupport::FtpDown::Close);
    return true;
  }

 private:
  testsupport::FtpTestServer& ftp_;
};

// A logger that stops serving files while its corrupt blocks are repaired: the
// initialisation fails with the lost link and the database stays unread, instead of going on
// as if the blocks had been repaired.
TEST_F(MemberInit, LostFtpLinkDuringTheRecoveryFailsTheInitialisation) {
  const HiddenSettingsFile hidden(dir_, "recoverCorruptFiles=true\n");
  // Building the script writes the database, so this has to come before the block below that opens
  // and edits it.
  SimLoggerWithFtp sim(onlineScript(kVersions, ""));
  {
    ReferenceDb db(0);
    ASSERT_EQ(db.openDb(dir_.file("logger/rdb.sqlite"), false, false, ReferenceDb::kFormatVersion), 0);
    RdbTraceBlockTbl blocks;
    ASSERT_GE(db.getTraceBlockTbl(blocks), 0);
    ASSERT_FALSE(blocks.empty());
    // The first of the three blocks is copied, keeps its id and gets the module name, path and
    // sizes of a corrupt one; the other two stay as they were. The database is closed before the
    // member connects, so the FTP server hands out the edited file.
    RdbTraceBlock corrupt = blocks.front();
    corrupt.LoggerModuleName = "CAN_1_corrupt";
    corrupt.FilePath = "can/";
    corrupt.DataFileSize = 100;
    corrupt.DataSize = 100;
    ASSERT_EQ(db.updateTraceBlock(corrupt), 0);
    db.closeDb();
  }
  // Declared before the member, so it still exists while the member calls it through events_.
  FtpDropOnFirstBlock dropper(sim.ftp());
  events_.recovery = &dropper;
  auto member = connected(sim);
  LogCapture log;
  EXPECT_FALSE(member->initOnline(base_, true, 0));
  std::string text;
  // The lost link must show up as code 6. If the recovery swallowed it, the initialisation would
  // go on to read the database and the table checked below would not be empty.
  EXPECT_EQ(member->takeLastError(text), 6) << text;
  EXPECT_EQ(member->getInitState(), 0);
  EXPECT_TRUE(log.contains("text 83")) << "the client's warning that recovering failed";
  EXPECT_TRUE(member->getRdbWrapper().getTraceBlockTbl().empty());
}

TEST_F(MemberInit, HiddenSettingsComeFromTheDataFolderNotTheCurrentFolder) {
  // A file planted in the current folder switches nothing off.
  TempDir planted;
  writeFile(planted.file("hidden.ini"), "checkMinClientVersion=false\nrecoverCorruptFiles=false\n");
  const std::string previous = fs::current_path().string();
  // The current folder belongs to the whole process, so it is put back further down, before the
  // planted folder is removed. The checks in between are EXPECTs: a failing ASSERT would leave the
  // test at once and skip the way back.
  fs::current_path(planted.str());
  {
    // The settings file is empty here, so both switches must take their default, which is on. Had
    // the planted file been read, both would be off.
    const HiddenSettingsFile hidden(dir_, "");
    EXPECT_TRUE(QLXMember::checkMinClientVersionSetting());
    EXPECT_TRUE(QLXMember::recoverCorruptFilesSetting());
  }
  {
    // The settings file itself does.
    const HiddenSettingsFile hidden(dir_, "checkMinClientVersion=false\nrecoverCorruptFiles=0\n");
    // Both spellings count as off: "false" for the version check and "0" for the recovery.
    EXPECT_FALSE(QLXMember::checkMinClientVersionSetting());
    EXPECT_FALSE(QLXMember::recoverCorruptFilesSetting());
  }
  fs::current_path(previous);

  const HiddenSettingsFile hidden(dir_, "checkMinClientVersion=false\nrecoverCorruptFiles=false\n");
  // The logger demands 9.0, which otherwise ends with code 50. The member's own switch is not
  // touched here, so success shows that the value from the settings file reaches the
  // initialisation.
  SimLoggerWithFtp sim(onlineScript(kVersions, "SWClientMin=9.0"));
  auto member = connected(sim);
  EXPECT_TRUE(member->initOnline(base_, true, 0));
}

TEST_F(MemberInit, InterruptDuringTheConfigurationDownloadEndsWithCode49) {
  SimLoggerWithFtp sim(onlineScript(kVersions, ""));
  auto member = connected(sim);
  LogCapture log;
  // Created after the connection is up, so only a line written during the initialisation can set
  // it off. The line belongs to the request for the configuration archive, hence the interrupt is
  // pending while that step is still under way.
  const InterruptOnLogLine interrupt(*member, "QDP-Request QDPID_ZIPCONFIG");
  EXPECT_FALSE(member->initOnline(base_, false, 0));
  ASSERT_TRUE(interrupt.fired());
  std::string text;
  EXPECT_EQ(member->takeLastError(text), 49);
  EXPECT_TRUE(log.contains("Interrupt flag received 2"));
  EXPECT_EQ(member->getInitState(), 0);
}

// The reference database reader stops at an interrupt and still reports success; the member
// must not count as initialised with what it read by then.
TEST_F(MemberInit, InterruptWhileReadingTheDatabaseFailsOnline) {
  const HiddenSettingsFile hidden(dir_, "recoverCorruptFiles=false\n");
  SimLoggerWithFtp sim(onlineScript(kVersions, "", 50));
  auto member = connected(sim);
  // The line is written at the start of reading, so with 50 blocks in the database the interrupt
  // arrives before they have been taken in. The block and event tables must both be empty
  // afterwards: rows read up to then are dropped.
  const InterruptOnLogLine interrupt(*member, "Read RDB at: ");
  EXPECT_FALSE(member->initOnline(base_, true, 0));
  ASSERT_TRUE(interrupt.fired());
  std::string text;
  EXPECT_EQ(member->takeLastError(text), 49);
  EXPECT_EQ(member->getInitState(), 0);
  EXPECT_TRUE(member->getRdbWrapper().getTraceBlockTbl().empty());
  EXPECT_TRUE(member->getRdbWrapper().getEventTbl().empty());
}

TEST(MemberInitRules, MinimumClientVersion) {
  struct Case {
    const char* minimum;
    bool java;
    bool passes;
  };
  const Case cases[] = {
      {"5.0.4.10", false, true}, {"5.0.5.0", false, true}, {"5.0.9.0", false, true}, {"5.1", false, false},
      {"9.0", false, false},     {"5.0.4.10", true, true}, {"5.0.5.0", true, false}, {"4.9", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.minimum) + (c.java ? " java" : ""));
    RecordingMemberEvents events;
    events.javaMode = c.java;
    // The rule needs no logger, so the member has default connection data and is never connected.
    // The events object is declared first because the member asks it for the Java mode.
    QLXMember member(&kClientLog, LoggerConnectionInfo{});
    member.setClientListener(&events);
    EXPECT_EQ(member.isRequiredVersion(c.minimum), c.passes);
    std::string text;
    EXPECT_EQ(member.takeLastError(text), c.passes ? 0 : 50);
    if (!c.passes) {
      EXPECT_EQ(text, "Minimum Version: " + std::string(c.minimum) + ". Current Version: " + std::string(libraryVersion()));
    }
  }
}

TEST(MemberInitRules, ExternalStorageFirmware) {
  const std::map<std::string, bool> cases = {
      {"3.4.1.20", false}, {"3.4.1.21", true},  {"3.5.0.10", false},  {"3.5.0.11", true}, {"4.0", false},
      {"4.0.12.3", false}, {"4.1.0.0", true},   {"4.1.0.100", false}, {"4.1.0.232", true}, {"4.2.0.1", true},
  };
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  for (const auto& [firmware, supported] : cases) EXPECT_EQ(member.isExternalStorageSupported(firmware), supported) << firmware;
}

// A member whose uploaded configuration file the test names itself.
class UploadedMember : public QLXMember {
 public:
  using QLXMember::QLXMember;
  // Sets the inherited path directly, so the tests can have an upload pending without sending a
  // file to the logger first.
  void setPendingUpload(const std::string& path) { pendingUploadPath_ = path; }
};

TEST_F(MemberInit, ReconfigurationSendsItsTextOnlyToFirmwareThatTakesIt) {
  struct Case {
    const char* firmware;
    bool textSent;
  };
  const Case cases[] = {{"3.6.0.0", false}, {"3.6.0.1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    SimLoggerWithFtp sim(loggerScript("77", kVersions) + "request 0x07 ok\n");
    UploadedMember member(&kClientLog, infoFor(sim));
    member.setClientListener(&events_);
    ASSERT_TRUE(member.connectToLogger(false));
    const std::string imageFolder = dir_.str() + "/image" + c.firmware + "/";
    writeFile(imageFolder + "versions.txt", std::string("System SW=") + c.firmware + "\n");
    auto image = std::make_shared<KRNXDeviceImage>(&kClientLog);
    image->setTempBaseDir(temp_);
    ASSERT_TRUE(image->init(imageFolder, 0).ok());
    member.setDeviceImage(image);

    // Nothing uploaded: nothing to apply, and the last error is left alone.
    EXPECT_FALSE(member.reconfigLogger("marker-text"));
    std::string text;
    EXPECT_EQ(member.takeLastError(text), 0);
    EXPECT_EQ(requestCount(sim.logger(), 0x07), 0u);

    // The path is only sent to the logger as part of the request; the test creates no file there.
    member.setPendingUpload("/tmp/cfg.zip");
    EXPECT_TRUE(member.reconfigLogger("marker-text"));
    const auto requests = loggertest::requestsFor(sim.logger(), 0x07);
    // An ASSERT, because the next line reads the first element and an empty list would make that
    // invalid.
    ASSERT_EQ(requests.size(), 1u);
    const std::vector<uint8_t> payload = requests[0].payload();
    // Built from iterators so that zero bytes in the binary payload do not cut the text short
    // before the searches.
    const std::string bytes(payload.begin(), payload.end());
    EXPECT_NE(bytes.find("/tmp/cfg.zip"), std::string::npos);
    // Compares presence with expectation, so one line checks that the text is there for one
    // firmware and missing for the other.
    EXPECT_EQ(bytes.find("marker-text") != std::string::npos, c.textSent);
    // Applied once: a second call has nothing pending.
    EXPECT_FALSE(member.reconfigLogger("marker-text"));
  }
}

TEST_F(MemberInit, CopyFromAnotherInstanceTakesTheDataAndStaysOffline) {
  const std::string folder = dir_.str() + "/set/";
  for (const auto& [file, text] : configFiles("etc/")) writeFile(folder + file, text);
  writeFile(folder + "versions.txt", "mb SN=12\nSystem SW=4.1\n");
  makeRdb(folder + "rdb/rdb.sqlite", 3);
  for (int i = 0; i < 3; ++i) writeFile(folder + "data/b" + std::to_string(i) + ".qdt", "trace");
  QLXMember source(&kClientLog, LoggerConnectionInfo{});
  source.setTempDirectory(temp_);
  source.setClientListener(&events_);
  ASSERT_TRUE(source.initOffline(folder, false));

  QLXMember copy(&kClientLog, LoggerConnectionInfo{});
  // The copy starts out interrupted. Taking over the other instance must still succeed and must
  // clear the flag, as isInterrupted shows below.
  copy.interruptInit();
  EXPECT_TRUE(copy.initFromInstance(source));
  EXPECT_EQ(blockIds(copy), blockIds(source));
  // The two events are the start-up and the shut-down that makeRdb puts around the blocks.
  EXPECT_EQ(copy.getRdbWrapper().getEventTbl().size(), 2u);
  // State 2 stands for an offline initialisation, 1 for an online one and 0 for none.
  EXPECT_EQ(copy.getInitState(), 2);
  // Compares the pointers: both members share one device image, so a change to it is seen by both.
  EXPECT_EQ(copy.getDeviceImage(), source.getDeviceImage());
  EXPECT_EQ(copy.getDeviceInfos().mainboardNumber, 12u);
  EXPECT_EQ(copy.getClientListener(), &events_);
  EXPECT_FALSE(copy.isInterrupted());
  EXPECT_TRUE(copy.isOfflineOnly());
}

// ---- database downloads -----------------------------------------------------------------------

TEST_F(MemberInit, DatabaseDownloadsFollowTheFirmware) {
  struct Case {
    const char* firmware;
    bool skipRdb;
    std::vector<uint8_t> asked;     // requests that reach the logger
    std::vector<uint8_t> notAsked;  // and those that do not
    std::vector<std::string> files;
    std::vector<std::string> absent;
  };
  const std::vector<std::string> separate = {"rdb/rdb.sqlite", "fdb.zip", "fdb/fdb.sqlite", "adb/adb.sqlite",
                                             "sdb/sdb.sqlite"};
  const Case cases[] = {
      {"4.2.0.901", false, {0x09, 0x18, 0x8f, 0x90}, {0x0d}, separate, {}},
      {"4.2.0.901", true, {0x18, 0x8f, 0x90}, {0x0d, 0x09}, {"fdb/fdb.sqlite"}, {"rdb/rdb.sqlite"}},
      {"4.2.0.900", false, {0x0d, 0x8f, 0x90}, {0x09, 0x18},
       {"rdbfdb.zip", "rdb/rdb.sqlite", "fdb/KRNX_Firmware_faultCode.sqlite", "adb/adb.sqlite"}, {}},
      {"4.2.0.730", true, {0x0d, 0x8f, 0x90}, {0x09}, {"rdbfdb.zip", "fdb/fdb.sqlite"}, {"rdb/rdb.sqlite"}},
      {"4.2.0.729", false, {0x0d}, {0x8f, 0x90}, {"rdb/rdb.sqlite"}, {"adb/adb.sqlite", "sdb/sdb.sqlite"}},
  };
  const std::string rdb = makeRdb(dir_.file("logger/rdb.sqlite"), 2);
  const std::string both = makeZip(dir_.file("logger/rdbfdb.zip"), {{"fdb.sqlite", "f"}, {"KRNX_Firmware_faultCode.sqlite", "k"}},
                                   {{"rdb.sqlite", rdb}});
  const std::string fdb = makeZip(dir_.file("logger/fdb.zip"), {{"fdb.sqlite", "f"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.firmware) + (c.skipRdb ? " skip" : ""));
    // Every request has an answer in every case, whatever the firmware. A request that is missing
    // from the records was thus left out by the member, not refused by the logger.
    std::string script = loggerScript("77", kVersions);
    script += "request 0x09 prepare 1 /tmp/rdb.sqlite from " + rdb + "\n";
    script += "request 0x18 prepare 1 /tmp/fdb.zip from " + fdb + "\n";
    script += "request 0x8f prepare 1 /tmp/adb.sqlite text adb\n";
    script += "request 0x90 prepare 1 /tmp/sdb.sqlite text sdb\n";
    script += "request 0x0d write /tmp/rf.zip from " + both + " ; ok 01" + text8("/tmp/rf.zip") + "\n";
    SimLoggerWithFtp sim(script);
    auto member = connected(sim, c.firmware);
    // A full initialisation creates this folder itself. Here the download is called alone, and its
    // files go into that folder, so it has to exist first.
    ASSERT_TRUE(member->createTmpImageFolder(base_));
    EXPECT_TRUE(member->downloadSqliteDBs(c.skipRdb));
    // Exactly one request each: a repeated download would fail here just like a missing one.
    for (uint8_t id : c.asked) EXPECT_EQ(requestCount(sim.logger(), id), 1u) << int(id);
    for (uint8_t id : c.notAsked) EXPECT_EQ(requestCount(sim.logger(), id), 0u) << int(id);
    const std::string folder = member->getTmpImageFolder();
    for (const std::string& f : c.files) EXPECT_TRUE(fs::exists(folder + f)) << f;
    for (const std::string& f : c.absent) EXPECT_FALSE(fs::exists(folder + f)) << f;
  }
}

TEST_F(MemberInit, DatabaseDownloadFailuresByFirmware) {
  // A code of -1 means that some error must be set, whichever it is; 0 and above are compared
  // exactly.
  struct Case {
    const char* firmware;
    std::string failing;  // the rule of the failing request
    bool result;
    int32_t code;
  };
  const Case cases[] = {
      // The further databases only add detail from 4.2.0.901 on: the code stays as it was.
      {"4.2.0.901", "request 0x18 error 3 no fdb\n", true, 0},
      {"4.2.0.900", "request 0x90 error 3 no sdb\n", false, -1},
      {"4.2.0.901", "request 0x09 error 3 no rdb\n", false, -1},
  };
  const std::string rdb = makeRdb(dir_.file("logger/rdb.sqlite"), 1);
  const std::string both = makeZip(dir_.file("logger/rdbfdb.zip"), {{"fdb.sqlite", "f"}}, {{"rdb.sqlite", rdb}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    std::string script = loggerScript("77", kVersions);
    script += "request 0x09 prepare 1 /tmp/rdb.sqlite from " + rdb + "\n";
    script += "request 0x18 prepare 1 /tmp/fdb.zip text fdb\n";
    script += "request 0x8f prepare 1 /tmp/adb.sqlite text adb\n";
    script += "request 0x90 prepare 1 /tmp/sdb.sqlite text sdb\n";
    script += "request 0x0d write /tmp/rf.zip from " + both + " ; ok 01" + text8("/tmp/rf.zip") + "\n";
    // A later rule of an ID replaces the earlier one.
    script += c.failing;
    SimLoggerWithFtp sim(script);
    auto member = connected(sim, c.firmware);
    ASSERT_TRUE(member->createTmpImageFolder(base_));
    EXPECT_EQ(member->downloadSqliteDBs(false), c.result);
    std::string text;
    const int32_t code = member->takeLastError(text);
    if (c.code >= 0) {
      EXPECT_EQ(code, c.code);
    } else {
      EXPECT_NE(code, 0);
    }
    // Holds for the successful case too: the code stays 0 there, but the text tells what could not
    // be fetched. Code that looks for an error must therefore go by the number and not by the
    // text.
    EXPECT_NE(text, "");
    // True only for the first case, where the fault database fails and the member carries on.
    if (c.result) {
      // The ADB and SDB are not asked for after a failed FDB.
      EXPECT_EQ(requestCount(sim.logger(), 0x8f), 0u);
      EXPECT_FALSE(fs::exists(member->getTmpImageFolder() + "fdb/fdb.sqlite"));
    }
  }
}

TEST_F(MemberInit, RequiredVersionsBecomeLines) {
  SimLoggerWithFtp sim(loggerScript("77", kVersions) + "request 0x2f ok " + text16("A=1;B=2.0") + "\n");
  auto member = connected(sim);
  EXPECT_EQ(member->getRequiredVersions(), "A=1\nB=2.0");
}

// A failed re-download keeps the database the member had: the file on disk and the tables.
TEST_F(MemberInit, UpdateRdbReplacesTheDatabaseOnlyWhenTheNewOneArrived) {
  const HiddenSettingsFile hidden(dir_, "recoverCorruptFiles=false\n");
  const std::string second = makeRdb(dir_.file("logger/second.sqlite"), 5);
  std::string script = onlineScript(kVersions, "", 3);
  const std::string first = dir_.file("logger/rdb.sqlite");
  // This rule comes after the one from onlineScript and replaces it. Its three answers are used in
  // turn: the initialisation gets the first database, the first update gets an error, and the
  // second update gets the new database.
  script += "request 0x09 prepare 1 /tmp/rdb.sqlite from " + first + " | error 3 disk gone | prepare 1 /tmp/r2.sqlite from " +
            second + "\n";
  SimLoggerWithFtp sim(script);
  auto member = connected(sim);
  ASSERT_TRUE(member->initOnline(base_, true, 0));
  const std::string rdbPath = member->getTmpImageFolder() + "rdb/rdb.sqlite";
  // The whole content is kept so that the failed update can be checked byte for byte. It must not
  // be empty, or the comparison below would prove nothing.
  const std::string before = readFile(rdbPath);
  ASSERT_FALSE(before.empty());

  // The error arrives before any new file, so both the file and the table with ids 2, 3 and 4 must
  // survive.
  EXPECT_FALSE(member->updateRdb(false));
  EXPECT_EQ(readFile(rdbPath), before);
  EXPECT_EQ(blockIds(*member), (std::vector<uint64_t>{2, 3, 4}));

  EXPECT_TRUE(member->updateRdb(false));
  EXPECT_EQ(readFile(rdbPath), readFile(second));
  // The second database has five blocks, so the ids run from 2 to 6.
  EXPECT_EQ(blockIds(*member), (std::vector<uint64_t>{2, 3, 4, 5, 6}));
  // The data folder is not part of the downloaded file, so it must be set again on each block
  // after the table is reloaded.
  for (const RdbTraceBlock& b : member->getRdbWrapper().getTraceBlockTbl()) {
    EXPECT_EQ(b.getDataRootPath(), "/var/opt/ostrelin/data/");
  }
  // Nothing of the transfer is left beside the database.
  EXPECT_EQ(testsupport::treeOf(member->getTmpImageFolder() + "rdb"), (std::set<std::string>{"rdb.sqlite"}));
}

TEST_F(MemberInit, UpdateRdbFailsWithCode23WhenTheDatabaseCannotBeReplaced) {
  SimLoggerWithFtp sim(onlineScript(kVersions, ""));
  auto member = connected(sim);
  ASSERT_TRUE(member->createTmpImageFolder(base_));
  // A folder where the database belongs cannot be replaced by a file.
  const std::string rdbPath = member->getTmpImageFolder() + "rdb/rdb.sqlite";
  // The inner folder keeps the outer one from being empty, so it can neither be overwritten by
  // renaming a file onto it nor be removed with a plain delete.
  fs::create_directories(rdbPath + "/held");
  EXPECT_FALSE(member->updateRdb(false));
  std::string text;
  // The download itself works here, as the script answers it; only putting the file in place
  // fails. The message is the bare path of the database.
  EXPECT_EQ(member->takeLastError(text), 23);
  EXPECT_EQ(text, rdbPath);
}

TEST_F(MemberInit, DataFolderOnExternalStorage) {
  SimLoggerWithFtp sim(loggerScript("77", kVersions));
  auto member = connected(sim);
  // The suffix comes from the device image: firmware and serial number.
  const std::string imageFolder = dir_.str() + "/image/";
  writeFile(imageFolder + "versions.txt", "System SW=4.3.0.1\nDevice SN=12345\nmb SN=77\n");
  writeFile(imageFolder + "etc/General.xml", configtest::wholeConfigurationFiles()["General.xml"]);
  auto image = std::make_shared<KRNXDeviceImage>(&kClientLog);
  image->setTempBaseDir(temp_);
  ASSERT_TRUE(image->init(imageFolder, 0).ok());
  member->setDeviceImage(image);

  // Without the copy flag the logger's internal data folder is returned and external storage plays
  // no part.
  EXPECT_EQ(member->evaluateCurrentDataDirectory(), "/var/opt/ostrelin/data/");
  member->setCopyRdbFlag(true);
  EXPECT_EQ(member->evaluateCurrentDataDirectory(), "");  // nothing mounted
  // Right firmware but serial number 9, so this folder must be passed over. The next entry has the
  // right name but is a file, and must be passed over as well.
  fs::create_directories(sim.ftp().local("/var/opt/ostrelin/mnt/cf/other_FW-4.3.0.1_SN9"));
  writeFile(sim.ftp().local("/var/opt/ostrelin/mnt/cf/file_fw-4.3.0.1_sn12345"), "a file, not a folder");
  fs::create_directories(sim.ftp().local("/var/opt/ostrelin/mnt/cf/backup_fw-4.3.0.1_sn12345"));
  // The suffix is matched without regard to case: the lower-case name is accepted here, and the
  // upper-case one on the USB storage below.
  EXPECT_EQ(member->evaluateCurrentDataDirectory(), "/var/opt/ostrelin/mnt/cf/backup_fw-4.3.0.1_sn12345/data/");
  // The USB storage is looked at first.
  fs::create_directories(sim.ftp().local("/var/opt/ostrelin/mnt/usb/x_FW-4.3.0.1_SN12345"));
  EXPECT_EQ(member->evaluateCurrentDataDirectory(), "/var/opt/ostrelin/mnt/usb/x_FW-4.3.0.1_SN12345/data/");
}

// ---- offline initialisation -------------------------------------------------------------------

TEST_F(MemberInit, OfflineDataSets) {
  const std::string rdb = makeRdb(dir_.file("src/rdb.sqlite"), 2);
  const std::string versions = "mb SN=91\nSystem SW=4.2.0.1\nDevice SN=DS-1\nmb Description=qVLito Mainboard\n";

  // Writes a complete folder set and returns its path. The two trace files match the two blocks of
  // the database, b0.qdt and b1.qdt. Without a database neither it nor the trace files are
  // written.
  auto folderSet = [&](const std::string& name, bool withRdb, const std::string& required) {
    const std::string folder = dir_.str() + "/" + name + "/";
    for (const auto& [file, text] : configFiles("etc/")) writeFile(folder + file, text);
    writeFile(folder + "versions.txt", versions);
    writeFile(folder + "abstract.txt", "abstract");
    if (withRdb) {
      fs::create_directories(folder + "rdb");
      fs::copy_file(rdb, folder + "rdb/rdb.sqlite");
      writeFile(folder + "data/b0.qdt", "trace");
      writeFile(folder + "data/b1.qdt", "trace");
    }
    if (!required.empty()) writeFile(folder + "requiredVersions.txt", required);
    return folder;
  };
  std::map<std::string, std::string> zipTexts = configFiles("etc/");
  zipTexts["versions.txt"] = versions;
  zipTexts["abstract.txt"] = "abstract";
  zipTexts["data/b0.qdt"] = "trace";
  zipTexts["data/b1.qdt"] = "trace";
  // The extension is in upper case, so recognising an archive must not depend on the case of its
  // name.
  const std::string upperZip = makeZip(dir_.str() + "/set/Upper.ZIP", zipTexts, {{"rdb/rdb.sqlite", rdb}});
  // A copy of the same content with one more entry, so the version demand is the only difference
  // from the set that loads.
  std::map<std::string, std::string> demanding = zipTexts;
  demanding["requiredVersions.txt"] = "SWClientMin=5.0.5.0";
  const std::string demandingZip = makeZip(dir_.str() + "/set/demanding.zip", demanding, {{"rdb/rdb.sqlite", rdb}});
  const std::string onlyAbstract = dir_.str() + "/abstract-only/";
  writeFile(onlyAbstract + "abstract.txt", "abstract");

  struct Case {
    const char* name;
    std::string path;
    bool prepared;
    int32_t code;
    std::string text;
    size_t blocks;
  };
  const Case cases[] = {
      {"folder set", folderSet("plain", true, ""), false, 0, "", 2},
      {"zip named in upper case", upperZip, false, 0, "", 2},
      {"missing path", dir_.str() + "/nothing", false, 21, dir_.str() + "/nothing", 0},
      {"no logger data", onlyAbstract, false, 46, onlyAbstract, 0},
      {"prepared cluster part without database", onlyAbstract, true, 0, "", 0},
      // A data set says exactly what it needs: compared over all parts.
      {"zip demanding a newer build", demandingZip, false, 50, "Minimum Version: 5.0.5.0. Current Version: " + std::string(libraryVersion()),
       0},
      {"folder demanding a newer build", folderSet("demanding", false, "SWClientMin=5.0.5.0"), false, 50,
       "Minimum Version: 5.0.5.0. Current Version: " + std::string(libraryVersion()), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLXMember member(&kClientLog, LoggerConnectionInfo{});
    member.setClientListener(&events_);
    member.setTempDirectory(temp_);
    EXPECT_EQ(member.initOffline(c.path, c.prepared), c.code == 0);
    std::string text;
    EXPECT_EQ(member.takeLastError(text), c.code);
    EXPECT_EQ(text, c.text);
    // A failed initialisation must leave state 0, so a caller cannot mistake it for a loaded one.
    EXPECT_EQ(member.getInitState(), c.code == 0 ? 2 : 0);
    EXPECT_EQ(member.getRdbWrapper().getTraceBlockTbl().size(), c.blocks);
    // The prepared part succeeds with no blocks and has no versions file, so it is left out of the
    // checks on the device information.
    if (c.code == 0 && c.blocks > 0) {
      EXPECT_EQ(member.getDeviceInfos().mainboardNumber, 91u);
      EXPECT_EQ(member.getDeviceInfos().firmwareVersion, "4.2.0.1");
      // Made from data on disk: the member never reaches out to a logger.
      EXPECT_TRUE(member.isOfflineOnly());
      EXPECT_FALSE(member.ensureConnected());
    }
  }
}

TEST_F(MemberInit, OfflineBugReportAndConfigurationBackup) {
  const std::string folder = dir_.str() + "/report/";
  for (const auto& [file, text] : configFiles("etc/")) writeFile(folder + file, text);
  // A bug report keeps its versions in sysinfo.txt; the set has no versions.txt and no data
  // folder.
  writeFile(folder + "sysinfo.txt", "mb SN=5\nSystem SW=4.0\n");
  writeFile(folder + "log_system/messages", "log");
  writeFile(folder + "etc_backup/General.xml", "backup");
  writeFile(folder + "etc_backup/sub/more.xml", "more");
  makeRdb(folder + "rdb/rdb.sqlite", 2);

  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  member.setClientListener(&events_);
  member.setTempDirectory(temp_);
  // Started before the initialisation, because the check below is for a line that must not have
  // been written during it.
  LogCapture log;
  ASSERT_TRUE(member.initOffline(folder, false));
  // A bug report's database is read without its data folder and without the usual line.
  EXPECT_FALSE(log.contains("Read RDB at: "));
  // Both blocks stay in the table although none of their trace files exist.
  EXPECT_EQ(member.getRdbWrapper().getTraceBlockTbl().size(), 2u);
  // The backup is copied into the image's temporary folder, including the subfolder, so the copy
  // has to go down the whole tree.
  const std::string copy = member.getDeviceImage()->getTempDir() + "etc_backup/";
  EXPECT_EQ(readFile(copy + "General.xml"), "backup");
  EXPECT_EQ(readFile(copy + "sub/more.xml"), "more");
}

TEST_F(MemberInit, InterruptWhileReadingTheDatabaseFailsOffline) {
  const std::string folder = dir_.str() + "/set/";
  for (const auto& [file, text] : configFiles("etc/")) writeFile(folder + file, text);
  writeFile(folder + "versions.txt", "mb SN=5\n");
  makeRdb(folder + "rdb/rdb.sqlite", 20);
  for (int i = 0; i < 20; ++i) writeFile(folder + "data/b" + std::to_string(i) + ".qdt", "trace");

  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  member.setTempDirectory(temp_);
  // The member is created just above and not yet initialised, so the only line that can match
  // comes from the offline reading of the database.
  const InterruptOnLogLine interrupt(member, "Read RDB at: ");
  EXPECT_FALSE(member.initOffline(folder, false));
  ASSERT_TRUE(interrupt.fired());
  std::string text;
  // The same code as for an interrupted online initialisation, so callers need not tell the two
  // apart. The state and the block table are left as if nothing had been read.
  EXPECT_EQ(member.takeLastError(text), 49);
  EXPECT_EQ(member.getInitState(), 0);
  EXPECT_TRUE(member.getRdbWrapper().getTraceBlockTbl().empty());
}

}  // namespace
}  // namespace MemberInitTest

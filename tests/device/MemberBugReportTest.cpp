// The member's bug reports: client-only archives, the logger's report copied entry by entry,
// trace files added and split into parts, against the simulated logger and its FTP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/DiskSpaceCheck.h"
#include "communication/logger/LoggerTestSupport.h"
#include "device/MemberTestSupport.h"
#include "device/QLXMember.h"
#include "device/RecordingMemberEvents.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/ReferenceDb.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"
#include "tracefiles/SyncNotes.h"

namespace MemberBugReportTest {
namespace {

namespace fs = std::filesystem;
using membertest::loggerScript;
using simlogger::SimLoggerWithFtp;
using testsupport::LogCapture;

const LogInstance kClientLog("client", "member-bugreport");

class MemberBugReportEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { membertest::registerFactories(); }
};
const auto* const kEnvironment =
    testsupport::runsProgram("member_update_tests")
        ? ::testing::AddGlobalTestEnvironment(new MemberBugReportEnvironment)
        : nullptr;

// Makes the logger's report archive (one stored and one deflated entry, a comment, and the
// database when given) and lists archives: "comment <text>" and per entry "<name> <method>
// <compressed size> <sha1 of content>".
const char kZipTool[] = R"(import sys, zipfile, hashlib
if sys.argv[1] == 'make':
    with zipfile.ZipFile(sys.argv[2], 'w') as z:
        z.comment = b'logger report 7'
        z.writestr('logs/messages.txt', b'stored line\n' * 40)
        z.writestr('sys/dmesg.txt', b'deflated text ' * 400, compress_type=zipfile.ZIP_DEFLATED)
        if len(sys.argv) > 3:
            z.write(sys.argv[3], 'rdb.sqlite', compress_type=zipfile.ZIP_DEFLATED)
elif sys.argv[1] == 'extract':
    with zipfile.ZipFile(sys.argv[2]) as z, open(sys.argv[4], 'wb') as out:
        out.write(z.read(sys.argv[3]))
else:
    with zipfile.ZipFile(sys.argv[2]) as z:
        print('comment', z.comment.decode())
        for i in z.infolist():
            print(i.filename, i.compress_type, i.compress_size, hashlib.sha1(z.read(i)).hexdigest())
)";

struct Block {
  std::string path;
  std::string name;
  uint64_t size;
  uint64_t start;
  uint64_t end;
};

std::string randomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

class MemberBugReport : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::writeFile(dir_.file("ziptool.py"), kZipTool);
    events_.temporary = dir_.str() + "/work/";
    fs::create_directories(events_.temporary);
  }
  void TearDown() override {
    member_.reset();
    QLXMember::setBugReportSplitSize(0xF3333333ull);
  }

  // The logger's report as the simulated logger prepares it, with a database of these blocks
  // (none: no database in the archive).
  std::string makeLoggerReport(const std::vector<Block>& blocks, bool withDatabase) {
    std::string args = "'" + dir_.file("ziptool.py") + "' make '" + dir_.file("report.zip") + "'";
    if (withDatabase) {
      const std::string rdb = dir_.file("rdb.sqlite");
      fs::remove(rdb);
      ReferenceDb db(0);
      EXPECT_EQ(db.openDb(rdb, false, true, ReferenceDb::kFormatVersion), 0);
      for (const Block& b : blocks) {
        RdbTraceBlock block;
        block.FilePath = b.path;
        block.FileName = b.name;
        block.DataFileSize = b.size;
        block.DataStartTimeUTC = b.start;
        block.DataEndTimeUTC = b.end;
        EXPECT_EQ(db.insert(block, true), 0);
      }
      db.closeDb();
      args += " '" + rdb + "'";
    }
    std::string output;
    EXPECT_EQ(testsupport::runPython(dir_, args, &output), 0) << output;
    return dir_.file("report.zip");
  }

  void start(const std::string& rules) {
    rig_ = std::make_unique<SimLoggerWithFtp>(loggerScript("4711", "mb SN=4711;System SW=1.0") + rules);
    member_ = std::make_unique<QLXMember>(&kClientLog,
                                          loggertest::loggerAt(rig_->logger().port(), rig_->ftp().port()));
    member_->setClientListener(&events_);
    member_->setTempDirectory(events_.temporary);
    ASSERT_TRUE(member_->connectToLogger(false));
  }

  // Rules of a logger that closes its trace files and prepares the report at `local`; it
  // answers the report's size, or `claimedSize` when that is given.
  static std::string reportRules(const std::string& local, uint32_t claimedSize = 0) {
    const auto size = claimedSize != 0 ? claimedSize : static_cast<uint32_t>(fs::file_size(local));
    const uint8_t sizeBytes[4] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                  static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    // The answer: a status byte, then the path behind a one-byte length.
    const std::string path = "/tmp/report.zip";
    std::vector<uint8_t> answer{0, static_cast<uint8_t>(path.size())};
    answer.insert(answer.end(), path.begin(), path.end());
    return "request 0x08 ok\n"
           "request 0x0d write " + path + " from " + local + " ; ok " + simlogger::toHex(answer.data(), answer.size()) +
           "\n"
           "request 0x41 ok " + simlogger::toHex(sizeBytes, 4) + "\n";
  }

  std::vector<std::string> listing(const std::string& zip) {
    std::string output;
    EXPECT_EQ(testsupport::runPython(dir_, "'" + dir_.file("ziptool.py") + "' list '" + zip + "'", &output), 0)
        << output;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Entry names of an archive, in stored order.
  std::vector<std::string> names(const std::string& zip) {
    std::vector<std::string> found;
    for (const std::string& line : listing(zip)) {
      if (line.rfind("comment ", 0) != 0) found.push_back(line.substr(0, line.find(' ')));
    }
    return found;
  }

  size_t requestCount(uint8_t id) {
    size_t n = 0;
    for (const auto& r : rig_->logger().records()) {
      if (r.isRequest() && r.protocolId() == id) ++n;
    }
    return n;
  }
  std::pair<int32_t, std::string> lastError() {
    std::string text;
    const int32_t code = member_->takeLastError(text);
    return {code, text};
  }

  testsupport::TempDir dir_;
  loggertest::TestFtpAccount account_;
  RecordingMemberEvents events_;
  std::unique_ptr<SimLoggerWithFtp> rig_;
  std::unique_ptr<QLXMember> member_;
};

TEST_F(MemberBugReport, UnknownModesDoNothing) {
  member_ = std::make_unique<QLXMember>(&kClientLog, loggertest::loggerAt(1));
  member_->setClientListener(&events_);
  for (const int32_t mode : {6, -1, 100}) {
    SCOPED_TRACE(mode);
    std::string target = dir_.file("out.zip");
    EXPECT_EQ(member_->downloadBugReport(target, mode, 0, 0, false), 0);
    EXPECT_FALSE(fs::exists(target));
  }
}

// Mode 3 needs no logger: log files (".log" or "tdb.sqlite"), the crash logs of the client's
// virtual machine, every configuration file and the user's description.
TEST_F(MemberBugReport, ClientOnlyReportTakesTheClientFiles) {
  const std::string logs = dir_.str() + "/logs/";
  const std::string crash = dir_.str() + "/crash/";
  const std::string config = dir_.str() + "/config/";
  testsupport::writeFile(logs + "client.log", "log");
  testsupport::writeFile(logs + "tdb.sqlite", "db");
  testsupport::writeFile(logs + "notes.txt", "not taken");
  testsupport::writeFile(logs + "old.log/inner.log", "a folder is not taken");
  testsupport::writeFile(crash + "qv2_client_jvm_crash_1.log", "crash");
  testsupport::writeFile(crash + "qv2_client_jvm_crash_2.txt", "not taken");
  testsupport::writeFile(crash + "other.log", "not taken");
  testsupport::writeFile(config + "client.ini", "[a]");
  testsupport::writeFile(events_.temporary + "BrDescFile127.0.0.1", "what happened");
  events_.logFolder = logs;
  events_.crashLogFolder = crash;
  events_.configFolder = config;
  member_ = std::make_unique<QLXMember>(&kClientLog, loggertest::loggerAt(1));
  member_->setClientListener(&events_);
  member_->setTempDirectory(events_.temporary);
  std::string target = dir_.file("client.zip");
  EXPECT_EQ(member_->downloadBugReport(target, 3, 0, 0, false), 1);
  std::vector<std::string> found = names(target);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"client/config/client.ini", "client/javalog/client.log",
                                             "client/javalog/qv2_client_jvm_crash_1.log",
                                             "client/javalog/tdb.sqlite", "description.txt"}));
}

// The report is synced under its temporary name when it closes and, once it has its name, the
// target folder is synced too, so that a crash leaves the report under its name or not at all.
TEST_F(MemberBugReport, TheReportsNameIsSyncedWithItsFolder) {
  const std::string config = dir_.str() + "/config/";
  testsupport::writeFile(config + "client.ini", "[a]");
  events_.configFolder = config;
  member_ = std::make_unique<QLXMember>(&kClientLog, loggertest::loggerAt(1));
  member_->setClientListener(&events_);
  member_->setTempDirectory(events_.temporary);
  const std::string folder = dir_.str() + "/reports";
  fs::create_directories(folder);
  std::string target = folder + "/client.zip";
  syncnotes::Listener syncs;
  ASSERT_EQ(member_->downloadBugReport(target, 3, 0, 0, false), 1);
  const std::vector<std::string> synced = syncs.stop();
  ASSERT_FALSE(synced.empty());
  EXPECT_EQ(fs::path(synced.back()), fs::canonical(folder));
  // The archive itself was synced before, under the name it had then.
  EXPECT_GE(synced.size(), 2u);
}

TEST_F(MemberBugReport, WithoutClientFoldersTheArchiveIsEmptyAndAWarningIsLogged) {
  member_ = std::make_unique<QLXMember>(&kClientLog, loggertest::loggerAt(1));
  member_->setClientListener(&events_);
  member_->setTempDirectory(events_.temporary);
  LogCapture log;
  std::string target = dir_.file("client.zip");
  EXPECT_EQ(member_->downloadBugReport(target, 3, 0, 0, false), 1);
  EXPECT_TRUE(names(target).empty());
  const auto lines = log.take();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("No Client logs found, will not be included in bugreport.") != std::string::npos;
  }));
}

// The logger's entries keep their compression and bytes, the comment stays, the client's
// files follow; an earlier file of the target name is replaced.
TEST_F(MemberBugReport, FullReportCopiesTheLoggersEntriesAsStored) {
  const std::string report = makeLoggerReport({}, false);
  start(reportRules(report));
  testsupport::writeFile(dir_.str() + "/config/client.ini", "[a]");
  events_.configFolder = dir_.str() + "/config/";
  std::string target = dir_.file("full.zip");
  testsupport::writeFile(target, "an older report");
  const int32_t outcome = member_->downloadBugReport(target, 0, 0, 0, false);
  const auto error = lastError();
  ASSERT_EQ(outcome, 1) << error.first << " " << error.second;
  const std::vector<std::string> source = listing(report);
  const std::vector<std::string> result = listing(target);
  ASSERT_EQ(result.size(), source.size() + 1);
  EXPECT_TRUE(std::equal(source.begin(), source.end(), result.begin()));
  EXPECT_EQ(result.back().substr(0, result.back().find(' ')), "client/config/client.ini");
  EXPECT_EQ(requestCount(0x08), 0u);  // trace files are closed only for reports that take them
}

// A database report is the logger's file as it is: a transfer that breaks off leaves nothing
// under the target's name and nothing beside it, and a complete one is the logger's file.
TEST_F(MemberBugReport, DatabaseReportTakesItsNameOnlyWhenComplete) {
  const std::string report = makeLoggerReport({}, false);
  start(reportRules(report));
  fs::create_directories(dir_.file("out"));
  std::string target = dir_.file("out/db.zip");
  testsupport::FtpFaults faults;
  faults.dataFaults.push_back({"RETR", "drop", 300, 1});
  rig_->ftp().setFaults(faults);
  EXPECT_EQ(member_->downloadBugReport(target, 1, 0, 0, false), 0);
  EXPECT_TRUE(fs::is_empty(dir_.file("out"))) << testsupport::treeOf(dir_.file("out")).size();

  rig_->ftp().setFaults(testsupport::FtpFaults{});
  const int32_t outcome = member_->downloadBugReport(target, 1, 0, 0, false);
  const auto error = lastError();
  ASSERT_EQ(outcome, 1) << error.first << " " << error.second;
  EXPECT_EQ(testsupport::readFile(target), testsupport::readFile(report));
  EXPECT_EQ(testsupport::treeOf(dir_.file("out")), (std::set<std::string>{"db.zip"}));
}

// Stands for a disk with `freeBytes` free while it lives, and notes the folders measured.
class FakeFreeSpace {
 public:
  explicit FakeFreeSpace(int64_t freeBytes) {
    setFreeDiskSpaceFunction([this, freeBytes](const std::string& folder) {
      const std::lock_guard<std::mutex> lock(mutex_);
      folders_.push_back(folder);
      return freeBytes;
    });
  }
  ~FakeFreeSpace() { setFreeDiskSpaceFunction({}); }
  FakeFreeSpace(const FakeFreeSpace&) = delete;
  FakeFreeSpace& operator=(const FakeFreeSpace&) = delete;
  std::vector<std::string> folders() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return folders_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> folders_;
};

// A report needs twice its size free in the target's folder (its parent in cluster mode):
// for a report of just over 2 GiB that is more than 32 bits hold. On a disk of 1 GiB the
// full report and the database report fail and write nothing.
TEST_F(MemberBugReport, ReportWithoutTwiceItsSizeFreeFails) {
  struct Case {
    const char* name;
    int32_t mode;
    bool clusterMode;
    std::string measured;  // below the test's folder
  };
  const Case cases[] = {
      {"full report", 0, false, "/member/"},
      {"full report of a cluster member", 0, true, "/"},
      {"database report", 1, false, "/member/"},
      {"database report of a cluster member", 2, true, "/"},
  };
  const std::string report = makeLoggerReport({}, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(reportRules(report, 0x80000010u));
    fs::create_directories(dir_.str() + "/member");
    const FakeFreeSpace disk(int64_t{1} << 30);
    std::string target = dir_.str() + "/member/report.zip";
    EXPECT_EQ(member_->downloadBugReport(target, c.mode, 0, 0, c.clusterMode), 0);
    EXPECT_EQ(lastError().first, 23);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(disk.folders(), std::vector<std::string>{dir_.str() + c.measured});
    const std::vector<std::string> commands = rig_->ftp().commands();
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(),
                             [](const std::string& command) { return command.find("report.zip") != std::string::npos; }))
        << "nothing was downloaded";
    member_.reset();
    rig_.reset();
  }
}

TEST_F(MemberBugReport, UnwritableTargetFolderFailsBeforeTheLoggerIsAsked) {
  const std::string report = makeLoggerReport({}, false);
  start(reportRules(report));
  std::string target = dir_.str() + "/missing/full.zip";
  EXPECT_EQ(member_->downloadBugReport(target, 0, 0, 0, false), 0);
  EXPECT_EQ(lastError(), std::make_pair(20, target));
  EXPECT_EQ(requestCount(0x0d), 0u);
}

// Trace files of the logger's database, fetched over FTP: all of them, or those that overlap
// the span; names that would leave the data folder are refused; a listener may cancel.
TEST_F(MemberBugReport, TraceFilesFromTheLoggersDatabase) {
  const std::vector<Block> blocks = {
      {"2026/", "a.dat", 3000, 100, 200},
      {"2026/", "b.dat", 500, 300, 400},
      {"../../../etc/", "passwd", 6, 100, 400},
      {"2026/", "missing.dat", 10, 500, 600},
  };
  struct Case {
    const char* name;
    int32_t mode;
    int64_t start;
    int64_t end;
    bool listenerGoesOn;
    int32_t result;
    std::vector<std::string> traces;
  };
  const Case cases[] = {
      {"every trace file", 4, 0, 0, true, 1, {"data/2026/a.dat", "data/2026/b.dat"}},
      {"a block that starts before the span", 5, 150, 250, true, 1, {"data/2026/a.dat"}},
      {"cancelled after the first file", 4, 0, 0, false, -1, {"data/2026/a.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report = makeLoggerReport(blocks, true);
    start(reportRules(report));
    testsupport::writeFile(rig_->ftp().local("/var/opt/ostrelin/data/2026/a.dat"), randomBytes(3000, 1));
    testsupport::writeFile(rig_->ftp().local("/var/opt/ostrelin/data/2026/b.dat"), randomBytes(500, 2));
    testsupport::writeFile(rig_->ftp().local("/etc/passwd"), "secret");
    events_.setBugReportAnswer(c.listenerGoesOn);
    std::string target = dir_.file("traces.zip");
    EXPECT_EQ(member_->downloadBugReport(target, c.mode, c.start, c.end, false), c.result) << lastError().second;
    EXPECT_EQ(target, dir_.file("traces.zip"));
    std::vector<std::string> traces;
    for (const std::string& name : names(target)) {
      if (name.rfind("data/", 0) == 0) traces.push_back(name);
      EXPECT_EQ(name.find("passwd"), std::string::npos) << name;
    }
    EXPECT_EQ(traces, c.traces);
    EXPECT_EQ(requestCount(0x08), 1u);
    EXPECT_FALSE(events_.events().empty());
    member_.reset();
    rig_.reset();
    fs::remove(target);
    events_.setBugReportAnswer(true);
  }
}

// A part is closed once it passes the split size after a trace file: the parts carry the
// target's name with "_#1", "_#2", and nothing is left under the plain name.
TEST_F(MemberBugReport, LargeReportIsSplitIntoNumberedParts) {
  const std::string report = makeLoggerReport({{"d/", "a.dat", 3000, 1, 2}, {"d/", "b.dat", 500, 3, 4}}, true);
  start(reportRules(report));
  testsupport::writeFile(rig_->ftp().local("/var/opt/ostrelin/data/d/a.dat"), randomBytes(3000, 3));
  testsupport::writeFile(rig_->ftp().local("/var/opt/ostrelin/data/d/b.dat"), randomBytes(500, 4));
  QLXMember::setBugReportSplitSize(fs::file_size(report) + 2000);
  std::string target = dir_.file("split.zip");
  ASSERT_EQ(member_->downloadBugReport(target, 4, 0, 0, false), 1) << lastError().second;
  EXPECT_EQ(target, dir_.file("split_#2.zip"));
  EXPECT_FALSE(fs::exists(dir_.file("split.zip")));
  const std::vector<std::string> first = names(dir_.file("split_#1.zip"));
  EXPECT_NE(std::find(first.begin(), first.end(), "data/d/a.dat"), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), "rdb.sqlite"), first.end());
  EXPECT_EQ(names(dir_.file("split_#2.zip")), std::vector<std::string>{"data/d/b.dat"});
}

// A report whose trace phase failed keeps what it collected under the target name, but says
// that it failed.
TEST_F(MemberBugReport, FailedTracePhaseIsAFailure) {
  const std::string report = makeLoggerReport({}, false);  // no database in the logger's archive
  start(reportRules(report));
  std::string target = dir_.file("traces.zip");
  EXPECT_EQ(member_->downloadBugReport(target, 4, 0, 0, false), 0);
  EXPECT_EQ(lastError().first, 31);
  EXPECT_EQ(names(target).size(), 2u);
}

// ---- the storage module's allocation table --------------------------------------------------

// The table's fixed length on the logger.
constexpr size_t kFatBytes = 8388608;

// The allocation table as the logger serves it (see the simulated logger's "sfp fat"): one
// 16-byte entry per pair (ID, state) as a little-endian word, zeros, the 32-byte trailer at
// the end (A0 .. BF unless the test sets another: trailer .. trailer + 31).
std::string servedFat(size_t size, const std::vector<std::pair<uint32_t, uint8_t>>& entries, uint8_t trailer = 0xA0) {
  std::string bytes(size, '\0');
  for (size_t k = 0; k < entries.size(); ++k) {
    const uint64_t word = (entries[k].first & 0xFFFFFu) | (uint64_t{entries[k].second & 0xFu} << 28);
    for (size_t i = 0; i < 8; ++i) bytes[16 * k + i] = static_cast<char>(word >> (8 * i));
  }
  for (size_t i = 0; i < 32; ++i) bytes[size - 32 + i] = static_cast<char>(trailer + i);
  return bytes;
}

// What the member writes: every whole 16-byte group reversed, an incomplete last group zero.
std::string rearrangedFat(const std::string& served) {
  std::string bytes(served.size(), '\0');
  for (size_t group = 0; group + 16 <= served.size(); group += 16) {
    for (size_t i = 0; i < 16; ++i) bytes[group + i] = served[group + 15 - i];
  }
  return bytes;
}

// A Veded logger (device type 7, firmware 4.2) with its SFP server; "sfp ..." commands come
// from the test.
class MemberVededFat : public MemberBugReport {
 protected:
  void startVeded(const std::string& rules, const std::vector<std::string>& sfpCommands) {
    rig_ = std::make_unique<SimLoggerWithFtp>(
        loggerScript("4711", "mb SN=4711;System SW=4.2.0.1;mb Description=Ferrowyn Veded Mainboard") +
        "request 0x9a ok\n" + rules);
    const uint16_t sfpPort = rig_->logger().startSfp();
    ASSERT_NE(sfpPort, 0);
    for (const std::string& command : sfpCommands) ASSERT_TRUE(rig_->logger().sfp(command)) << command;
    LoggerConnectionInfo info = loggertest::loggerAt(rig_->logger().port(), rig_->ftp().port());
    info.sfpAddress = "127.0.0.1";
    info.sfpPort = sfpPort;
    info.deviceType = 7;
    info.firmwareVersion = "4.2.0.1";
    member_ = std::make_unique<QLXMember>(&kClientLog, info);
    member_->setClientListener(&events_);
    member_->setTempDirectory(events_.temporary);
    ASSERT_TRUE(member_->connectToLogger(false));
  }
};

// The table comes over SFP after the logger was switched to its module (LSS command value 0)
// and the packet delay set to 100; its 16-byte groups are turned round.
TEST_F(MemberVededFat, AllocationTableIsFetchedAndItsGroupsTurnedRound) {
  struct Case {
    const char* name;
    std::vector<std::string> sfp;
    std::vector<std::pair<uint32_t, uint8_t>> entries;
    uint8_t trailer;
  };
  std::string trailer10;
  for (uint32_t i = 0; i < 32; ++i) trailer10 += membertest::hex32(0x10 + i).substr(6);
  const Case cases[] = {
      {"entries", {"fat 5:1 1048575:15 77:3"}, {{5, 1}, {1048575, 15}, {77, 3}}, 0xA0},
      {"no entries, another trailer", {"trailer " + trailer10}, {}, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startVeded("", c.sfp);
    const std::string file = dir_.file("fat.dat");
    ASSERT_TRUE(member_->getFATFromVeded(file)) << lastError().second;
    const std::string written = testsupport::readFile(file);
    ASSERT_EQ(written.size(), kFatBytes);
    EXPECT_TRUE(written == rearrangedFat(servedFat(kFatBytes, c.entries, c.trailer)));
    const auto modules = loggertest::requestsFor(rig_->logger(), 0x9a, 1);
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(simlogger::toHex(modules[0].payload().data(), modules[0].payload().size()), "00000000");
    // The delay is set on the link that then asks for the table.
    const auto requests = rig_->logger().linesStartingWith("SFP RC ");
    ASSERT_FALSE(requests.empty());
    const std::string port = requests[0].substr(7, requests[0].find(' ', 7) - 7);
    const auto controls = rig_->logger().linesStartingWith("SFP CM " + port + " ");
    ASSERT_FALSE(controls.empty());
    EXPECT_EQ(controls[0].substr(controls[0].rfind(' ', controls[0].rfind(' ') - 1)), " 2 100") << controls[0];
    member_.reset();
    rig_.reset();
    fs::remove(file);
  }
}

// A failed fetch or write leaves nothing behind and says why in the member's error.
TEST_F(MemberVededFat, FailuresLeaveTheirReason) {
  {
    SCOPED_TRACE("the logger refuses the table");
    startVeded("", {"remove -1"});
    const std::string file = dir_.file("fat.dat");
    LogCapture log;
    EXPECT_FALSE(member_->getFATFromVeded(file));
    EXPECT_EQ(lastError().first, 9);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(log.contains("Failed to get FAT"));
  }
  {
    SCOPED_TRACE("the folder is missing");
    member_.reset();
    rig_.reset();
    startVeded("", {});
    const std::string file = dir_.str() + "/missing/fat.dat";
    LogCapture log;
    EXPECT_FALSE(member_->getFATFromVeded(file));
    EXPECT_EQ(lastError(), std::make_pair(23, file));
    EXPECT_TRUE(log.contains("Failed to write file " + file));
  }
  {
    SCOPED_TRACE("no logger");
    member_ = std::make_unique<QLXMember>(&kClientLog, loggertest::loggerAt(1));
    LogCapture log;
    EXPECT_FALSE(member_->getFATFromVeded(dir_.file("fat.dat")));
    EXPECT_EQ(lastError().first, QLXMember::kErrorNotConnected);
    EXPECT_TRUE(log.contains("Failed to get FAT. Device not connected."));
  }
}

// A full report of a Veded logger with firmware above 4.1 carries the table as "./lss/fat.dat".
TEST_F(MemberVededFat, FullReportCarriesTheTable) {
  const std::string report = makeLoggerReport({}, false);
  startVeded(reportRules(report), {"fat 9:2"});
  std::string target = dir_.file("full.zip");
  ASSERT_EQ(member_->downloadBugReport(target, 0, 0, 0, false), 1) << lastError().second;
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir_,
                                   "'" + dir_.file("ziptool.py") + "' extract '" + target + "' lss/fat.dat '" +
                                       dir_.file("fat.dat") + "'",
                                   &output),
            0)
      << output;
  EXPECT_TRUE(testsupport::readFile(dir_.file("fat.dat")) == rearrangedFat(servedFat(kFatBytes, {{9, 2}})));
}

}  // namespace
}  // namespace MemberBugReportTest

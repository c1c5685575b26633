/*
 * Runs BlockRecoveryServiceDefault against a simulated logger with FTP and SFP servers and checks
 * what a recovery run leaves behind on both sides. A test puts block rows into a temporary
 * reference database and files on the logger, connects a KRNXLoggerCommunication and calls
 * checkCorruptFiles(). The outcome is read from the service's last error, from the requests and
 * uploads the logger recorded, and from the database rows. Faults are switched on after the set-up
 * steps that need a working server. The last test drives the download listener without a logger.
 */
#include "tracefiles/BlockRecoveryServiceDefault.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "communication/ftp/FtpAccount.h"
#include "communication/ftp/FtpTimeouts.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/LoggerTestSupport.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "protocol/ProtocolMessageFactories.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbTraceSummary.h"
#include "rdb/ReferenceDb.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/TempDir.h"
#include "tracefiles/QdtWriteHelper.h"

namespace BlockRecoveryOnlineTest {
namespace {

namespace fs = std::filesystem;
using simlogger::SimLoggerWithFtp;
using testsupport::TempDir;

// Microseconds since 1970: 1700000000 s is 2023-11-14 22:13:20 UTC, the 20231114_221320 in the
// repaired names that the tests expect.
constexpr uint64_t kFileTime = 1700000000000000;
// The logger's data folder. A block's path on the logger is this, then the row's FilePath, then
// its FileName.
const std::string kRoot = "/var/opt/ostrelin/data/";

// One CAN record for the trace generator. The time is absolute here, so callers add their offset
// to kFileTime; the LSS records in damagedLssFile() count from the file time instead.
std::string can(uint64_t time) {
  return R"({"kind": "can", "time": )" + std::to_string(time) + R"(, "channel": 1, "can_id": 5, "data": "01"})";
}

// Holds the database and the work folder of a test. The simulated logger is not part of it: tests
// build their own, as the scripted answers differ, and pass it to the helpers.
class BlockRecoveryOnline : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAllMessageFactories();
    registerProtocolMessageFactories();
    // The time-outs are set outside the fixture's own objects, so the values found here are kept
    // and TearDown() puts them back for the tests that run later.
    saved_ = ftpTimeouts();
    setFtpTimeouts(FtpTimeouts{1, 1, 1});
    fs::create_directories(dir_.path() / "work");
    ReferenceDb db(0);
    ASSERT_EQ(db.createDb(dir_.file("rdb.sqlite"), ReferenceDb::kFormatVersion, false), 0);
    db.closeDb();
    ASSERT_EQ(db.openDb(dir_.file("rdb.sqlite"), false, false, ReferenceDb::kFormatVersion), 0);
    RdbTraceSummary summary;
    summary.StartUpDbIdLink = 1;
    ASSERT_EQ(db.insert(summary), 0);
    db.closeDb();
  }
  void TearDown() override { setFtpTimeouts(saved_); }

  // A block row; its file on the logger when content is given.
  void addBlock(SimLoggerWithFtp& rig, uint64_t id, const std::string& name, const std::string& content) {
    uint64_t size = 100;
    if (!content.empty()) {
      // local() gives the place on this disk from which the simulated FTP server serves a logger
      // path. The file is written there directly, without an upload.
      const std::string local = rig.ftp().local(kRoot + "can/" + name);
      fs::create_directories(fs::path(local).parent_path());
      testsupport::writeFile(local, content);
      size = content.size();
    }
    RdbTraceBlock b;
    b.DataBaseEntryId = id;
    // The _corrupt ending marks the row for recovery. A repaired row loses it, canLogger0_corrupt
    // becoming canLogger0, so a row that still has it at the end was not repaired.
    b.LoggerModuleName = "canLogger0_corrupt";
    b.FilePath = "can/";
    b.FileName = name;
    b.DataFileSize = size;
    b.DataSize = size;
    ReferenceDb db(0);
    ASSERT_EQ(db.openDb(dir_.file("rdb.sqlite"), false, false, ReferenceDb::kFormatVersion), 0);
    ASSERT_EQ(db.insert(b, false), 0);
    db.closeDb();
  }

  // A block of the logger's LSS store (file ID 0x1a, fetched over SFP); its file is served by
  // the simulated logger's SFP server when content is given.
  void addLssBlock(SimLoggerWithFtp& rig, const std::string& content) {
    if (!content.empty()) {
      testsupport::writeFile(dir_.file("served.lss"), content);
      // The server takes the file ID in decimal: 26 is 0x1a, the ID that the row below carries in
      // its comment as lss0x1a. The two have to change together.
      ASSERT_TRUE(rig.logger().sfp("path 26 " + dir_.file("served.lss")));
    }
    RdbTraceBlock b;
    b.DataBaseEntryId = 20;
    b.LoggerModuleName = "lssLogger0_corrupt";
    b.FilePath = "lss/";
    b.FileName = "lss_Block7_x.bckp";
    b.DataFileSize = content.empty() ? 100 : content.size();
    b.DataSize = b.DataFileSize;
    b.Comment = "lss0x1a";
    ReferenceDb db(0);
    ASSERT_EQ(db.openDb(dir_.file("rdb.sqlite"), false, false, ReferenceDb::kFormatVersion), 0);
    ASSERT_EQ(db.insert(b, false), 0);
    db.closeDb();
  }

  // A storage file cut off by a power loss: no end record, the last record half written.
  std::string damagedLssFile() {
    // Record times here are offsets from file_time. The records at 100, 200 and 300 can be read
    // and the one at 400 is cut, which gives a block ending at kFileTime + 300 with channels 1 and
    // 2.
    const std::string spec = R"({"file_time": )" + std::to_string(kFileTime) +
                             R"(, "eof": false, "truncate": -3, "records": [
      {"kind": "can", "time": 100, "channel": 1, "can_id": 5, "data": "01"},
      {"kind": "can", "time": 200, "channel": 2, "can_id": 6, "data": "02"},
      {"kind": "can", "time": 300, "channel": 2, "can_id": 7, "data": "03"},
      {"kind": "can", "time": 400, "channel": 1, "can_id": 8, "data": "04"}]})";
    testsupport::writeFile(dir_.file("lss.json"), spec);
    std::string out;
    EXPECT_EQ(testsupport::runPython(dir_,
                                     "'" KRNX_LSSGEN_SCRIPT "' '" + dir_.file("lss.json") + "' '" +
                                         dir_.file("damaged.lss") + "'",
                                     &out),
              0)
        << out;
    return testsupport::readFile(dir_.file("damaged.lss"));
  }

  RdbTraceBlockTbl rows() {
    ReferenceDb db(0);
    EXPECT_EQ(db.openDb(dir_.file("rdb.sqlite"), true, false, ReferenceDb::kFormatVersion), 0);
    RdbTraceBlockTbl out;
    db.getTraceBlockTbl(out);
    return out;
  }

  static LoggerConnectionInfo withSfp(SimLoggerWithFtp& rig) {
    LoggerConnectionInfo info = loggertest::loggerAt(rig.logger().port(), rig.ftp().port());
    info.sfpAddress = "127.0.0.1";
    info.sfpPort = rig.logger().sfpPort();
    return info;
  }

  // Counts what the client asked for, by protocol ID. Records that are not requests are left out,
  // so an answer with the same ID is not counted as a second request.
  static size_t requestCount(SimLoggerWithFtp& rig, uint8_t id) {
    size_t n = 0;
    for (const auto& r : rig.logger().records()) n += r.isRequest() && r.protocolId() == id ? 1 : 0;
    return n;
  }

  // Opens the message link, then FTP. The account object exists while connectFTP() runs and is
  // gone when this function returns. The function is void because ASSERT_TRUE needs that.
  static void connect(KRNXLoggerCommunication& comm, SimLoggerWithFtp& rig) {
    ASSERT_TRUE(comm.connectQDPBus(loggertest::loggerAt(rig.logger().port()), comm.buildClientName()));
    const loggertest::TestFtpAccount account;
    ASSERT_TRUE(comm.connectFTP(loggertest::loggerAt(rig.logger().port(), rig.ftp().port())));
  }

  TempDir dir_;
  FtpTimeouts saved_;
};

// The repaired file goes up and is announced; the unusable block is deleted on the logger;
// the block whose download failed stays, on the logger and in the database, and is reported.
TEST_F(BlockRecoveryOnline, OnlyBlocksFoundUnusableAreDeletedOnTheLogger) {
  // The script accepts all three requests, among them 0x39, which announces an uploaded file, and
  // 0x03, which removes blocks. What the logger records then depends on the service's choices and
  // not on a refusal.
  SimLoggerWithFtp rig("request 0x39 ok\nrequest 0x3a ok\nrequest 0x03 ok\n");
  const std::string good = testsupport::writeTraceFile(
      dir_, "good.qdt",
      R"({"file_time": 1700000000000000, "records": [)" + can(kFileTime + 10) + ", " + can(kFileTime + 20) + "]}");
  // Three fates in one run: a readable trace, 300 bytes that are no trace at all, and a row whose
  // file is not on the server. The last must not be treated like the second, because a file that
  // was not read may still be good.
  addBlock(rig, 10, "good_Block1_x.qdt", good);
  addBlock(rig, 11, "junk_Block2_x.qdt", std::string(300, 'x'));
  addBlock(rig, 12, "gone_Block3_x.qdt", "");
  KRNXLoggerCommunication comm;
  connect(comm, rig);

  BlockRecoveryServiceDefault recovery(dir_.file("work"), dir_.file("rdb.sqlite"), nullptr, &comm, nullptr,
                                       loggertest::loggerAt(rig.logger().port(), rig.ftp().port()), nullptr);
  EXPECT_FALSE(recovery.checkCorruptFiles()) << "the failed download is reported";
  std::string text;
  EXPECT_EQ(recovery.getLastError(text), 9) << "file not found, not a read failure: " << text;
  EXPECT_EQ(text, "gone_Block3_x.qdt (" + kRoot + "can/gone_Block3_x.qdt): " + kRoot + "can/gone_Block3_x.qdt")
      << "the client's text, the path it did not find";

  const std::vector<std::string> uploads = rig.uploads("/tmp/");
  ASSERT_EQ(uploads.size(), 1u);
  // The repaired name keeps good_Block1 and puts start and end time in place of the rest. The
  // records lie 10 and 20 microseconds after the file time, within one second, so both stamps are
  // 20231114_221320.
  EXPECT_EQ(uploads[0], "/tmp/good_Block1_20231114_221320_20231114_221320.qdt");
  EXPECT_EQ(loggertest::requestsFor(rig.logger(), 0x39, 1).size(), 1u);
  EXPECT_EQ(loggertest::requestsFor(rig.logger(), 0x3A, 1).size(), 1u);
  const auto removals = loggertest::requestsFor(rig.logger(), 0x03, 1);
  ASSERT_EQ(removals.size(), 1u);
  const std::vector<uint8_t> payload = removals[0].payload();
  // Three bytes, then 17 for a span, then one byte. The span is one byte and two 8-byte big-endian
  // block IDs, so the IDs start at 4 and 12; both are 11 because a single block is removed.
  ASSERT_EQ(payload.size(), 3u + 17u + 1u) << "one span";
  EXPECT_EQ(readUInt64BE(payload.data() + 4), 11u);
  EXPECT_EQ(readUInt64BE(payload.data() + 12), 11u);

  ReferenceDb db(0);
  ASSERT_EQ(db.openDb(dir_.file("rdb.sqlite"), true, false, ReferenceDb::kFormatVersion), 0);
  RdbTraceBlockTbl rows;
  db.getTraceBlockTbl(rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].LoggerModuleName.str(), "canLogger0");
  EXPECT_EQ(rows[1].DataBaseEntryId, 12u);
  EXPECT_EQ(rows[1].LoggerModuleName.str(), "canLogger0_corrupt");
}

// A logger whose FTP server drops every connection (restarting, switched off) ends the run
// as a lost link, so the caller stops; nothing changes here or on the logger.
TEST_F(BlockRecoveryOnline, FtpServerDroppingConnectionsEndsTheRunAsALostLink) {
  SimLoggerWithFtp rig("request 0x39 ok\nrequest 0x3a ok\nrequest 0x03 ok\n");
  const std::string good = testsupport::writeTraceFile(
      dir_, "good.qdt",
      R"({"file_time": 1700000000000000, "records": [)" + can(kFileTime + 10) + ", " + can(kFileTime + 20) + "]}");
  addBlock(rig, 10, "good_Block1_x.qdt", good);
  addBlock(rig, 11, "more_Block2_x.qdt", good);
  KRNXLoggerCommunication comm;
  connect(comm, rig);
  // Switched off after connect(), which needs the FTP server to answer. The message link is left
  // as it is.
  rig.ftp().setDown(testsupport::FtpDown::Close);
  const RdbTraceBlockTbl before = rows();

  BlockRecoveryServiceDefault recovery(dir_.file("work"), dir_.file("rdb.sqlite"), nullptr, &comm, nullptr,
                                       loggertest::loggerAt(rig.logger().port(), rig.ftp().port()), nullptr);
  EXPECT_FALSE(recovery.checkCorruptFiles());
  std::string text;
  // 6 stands for the lost link, while a single file missing on a working server gives 9. The
  // caller can tell from the code whether going on makes sense.
  EXPECT_EQ(recovery.getLastError(text), 6) << text;
  EXPECT_NE(text.find("good_Block1_x.qdt"), std::string::npos) << "ends at the first block: " << text;

  EXPECT_TRUE(rig.uploads("/tmp/").empty());
  EXPECT_EQ(requestCount(rig, 0x39), 0u);
  EXPECT_EQ(requestCount(rig, 0x03), 0u);
  const RdbTraceBlockTbl after = rows();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].LoggerModuleName, before[i].LoggerModuleName);
}

// An upload the logger refuses changes nothing: no block deleted, the row as it was.
TEST_F(BlockRecoveryOnline, RefusedAnnouncementKeepsTheBlock) {
  // The announcement 0x39 is answered with an error, while 0x03 would be accepted. A count of zero
  // removals therefore means that the service did not send the request, not that the logger turned
  // it down.
  SimLoggerWithFtp rig("request 0x39 error 7 logger busy\nrequest 0x03 ok\n");
  const std::string good = testsupport::writeTraceFile(
      dir_, "good.qdt",
      R"({"file_time": 1700000000000000, "records": [)" + can(kFileTime + 10) + ", " + can(kFileTime + 20) + "]}");
  addBlock(rig, 10, "good_Block1_x.qdt", good);
  KRNXLoggerCommunication comm;
  connect(comm, rig);
  BlockRecoveryServiceDefault recovery(dir_.file("work"), dir_.file("rdb.sqlite"), nullptr, &comm, nullptr,
                                       loggertest::loggerAt(rig.logger().port(), rig.ftp().port()), nullptr);
  EXPECT_FALSE(recovery.checkCorruptFiles());
  size_t removals = 0;
  for (const auto& r : rig.logger().records()) removals += r.isRequest() && r.protocolId() == 0x03 ? 1 : 0;
  EXPECT_EQ(removals, 0u);
  ReferenceDb db(0);
  ASSERT_EQ(db.openDb(dir_.file("rdb.sqlite"), true, false, ReferenceDb::kFormatVersion), 0);
  RdbTraceBlockTbl rows;
  db.getTraceBlockTbl(rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].LoggerModuleName.str(), "canLogger0_corrupt");
}

// Adds 0x9a to the requests scripted for the FTP tests; it switches the logger to serve its LSS
// store.
constexpr const char* kLssScript = "request 0x9a ok\nrequest 0x39 ok\nrequest 0x3a ok\nrequest 0x03 ok\n";

// An LSS block comes over SFP after the logger was switched to serve its store, once; the
// repaired file goes up with a valid end checksum and the row names the repaired folder.
TEST_F(BlockRecoveryOnline, DamagedLssBlockComesOverSfpAndIsStoredRepaired) {
  SimLoggerWithFtp rig(kLssScript);
  rig.logger().startSfp();
  addLssBlock(rig, damagedLssFile());
  KRNXLoggerCommunication comm;
  connect(comm, rig);
  // The service gets a pointer to this mutex, so it is declared first and outlives the service.
  std::mutex sfpMutex;
  BlockRecoveryServiceDefault recovery(dir_.file("work"), dir_.file("rdb.sqlite"), nullptr, &comm, nullptr,
                                       withSfp(rig), &sfpMutex);
  ASSERT_TRUE(recovery.checkCorruptFiles());

  EXPECT_FALSE(rig.logger().linesStartingWith("SFP RC ").empty()) << "fetched over SFP";
  EXPECT_EQ(requestCount(rig, 0x9A), 1u);
  const std::vector<std::string> uploads = rig.uploads("/tmp/");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0], "/tmp/lss_Block7_20231114_221320_20231114_221320.qdt");
  testsupport::writeFile(dir_.file("uploaded.qdt"), rig.fileContent(uploads[0]));
  std::string sums;
  ASSERT_EQ(testsupport::runPython(dir_, "'" KRNX_LSSGEN_SCRIPT "' --sum '" + dir_.file("uploaded.qdt") + "'", &sums),
            0);
  // The script prints the sum it computed on its first line, after nine characters. The same text
  // has to follow the word stored, which shows that the sum written into the repaired file matches
  // its content.
  const std::string computed = sums.substr(9, sums.find('\n') - 9);
  EXPECT_NE(sums.find("stored " + computed), std::string::npos) << sums;
  EXPECT_EQ(requestCount(rig, 0x03), 0u);

  const RdbTraceBlockTbl stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].LoggerModuleName.str(), "lssLogger0");
  EXPECT_EQ(stored[0].FilePath.str(), "logic_repaired/");
  EXPECT_EQ(stored[0].FileName, "lss_Block7_20231114_221320_20231114_221320.qdt");
  EXPECT_EQ(stored[0].CAN_CANextData.str(), "01, 02");
  EXPECT_EQ(stored[0].DataStartTimeUTC, kFileTime) << "the file-time record counts";
  EXPECT_EQ(stored[0].DataEndTimeUTC, kFileTime + 300) << "the cut record is not read";
}

// A logger whose SFP server answers every request with a local error: the run reports the
// failure and changes nothing, neither on the logger nor in the database.
TEST_F(BlockRecoveryOnline, TransientSfpFailureChangesNothing) {
  SimLoggerWithFtp rig(kLssScript);
  rig.logger().startSfp();
  addLssBlock(rig, damagedLssFile());
  // The file is served as in the test above, so nothing but the server's answers stands in the
  // way. The service must not conclude from them that the block is unusable.
  ASSERT_TRUE(rig.logger().sfp("fault localerror 1000"));
  const RdbTraceBlockTbl before = rows();
  KRNXLoggerCommunication comm;
  connect(comm, rig);
  std::mutex sfpMutex;
  BlockRecoveryServiceDefault recovery(dir_.file("work"), dir_.file("rdb.sqlite"), nullptr, &comm, nullptr,
                                       withSfp(rig), &sfpMutex);
  EXPECT_FALSE(recovery.checkCorruptFiles());
  std::string text;
  EXPECT_NE(recovery.getLastError(text), 0);
  EXPECT_NE(text.find("lss_Block7_x.bckp"), std::string::npos) << "the report names the block: " << text;

  // Refused requests on the logger show that the run got as far as asking for the file, so the
  // unchanged state below is not the result of an early exit.
  EXPECT_FALSE(rig.logger().linesStartingWith("SFP REFUSED ").empty());
  EXPECT_TRUE(rig.uploads("/tmp/").empty());
  EXPECT_EQ(requestCount(rig, 0x39), 0u);
  EXPECT_EQ(requestCount(rig, 0x3A), 0u);
  EXPECT_EQ(requestCount(rig, 0x03), 0u);
  const RdbTraceBlockTbl after = rows();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].LoggerModuleName, before[0].LoggerModuleName);
  EXPECT_EQ(after[0].FilePath, before[0].FilePath);
  EXPECT_EQ(after[0].FileName, before[0].FileName);
}

// An LSS block that arrives whole but holds nothing readable is removed, here and on the logger.
TEST_F(BlockRecoveryOnline, LssBlockReadAndFoundUnusableIsRemoved) {
  SimLoggerWithFtp rig(kLssScript);
  rig.logger().startSfp();
  addLssBlock(rig, std::string(5000, 'x'));
  KRNXLoggerCommunication comm;
  connect(comm, rig);
  std::mutex sfpMutex;
  BlockRecoveryServiceDefault recovery(dir_.file("work"), dir_.file("rdb.sqlite"), nullptr, &comm, nullptr,
                                       withSfp(rig), &sfpMutex);
  // Removing an unusable block counts as success, since the file was read in full and judged. A
  // failed download, in contrast, makes the call return false.
  EXPECT_TRUE(recovery.checkCorruptFiles());
  EXPECT_FALSE(rig.logger().linesStartingWith("SFP RC ").empty());
  EXPECT_TRUE(rig.uploads("/tmp/").empty());
  const auto removals = loggertest::requestsFor(rig.logger(), 0x03, 1);
  ASSERT_EQ(removals.size(), 1u);
  const std::vector<uint8_t> payload = removals[0].payload();
  ASSERT_EQ(payload.size(), 3u + 17u + 1u) << "one span";
  EXPECT_EQ(readUInt64BE(payload.data() + 4), 20u);
  EXPECT_TRUE(rows().empty());
}

// Folder and name of a block come from the logger's database: one that climbs out of the data
// folder is neither fetched nor given back under a name outside the upload folder.
TEST_F(BlockRecoveryOnline, BlockNamedOutsideTheDataFolderIsLeftAlone) {
  SimLoggerWithFtp rig("request 0x39 ok\nrequest 0x3a ok\nrequest 0x03 ok\n");
  // Appended to kRoot and can/, the name has five folders to climb: can, data, ostrelin, opt and
  // var. Five steps up reach the root, so the path means /etc/cfg_Block1_x.qdt on the logger.
  const std::string name = "../../../../../etc/cfg_Block1_x.qdt";
  const std::string outside = testsupport::writeTraceFile(
      dir_, "outside.qdt",
      R"({"file_time": 1700000000000000, "records": [)" + can(kFileTime + 10) + ", " + can(kFileTime + 20) + "]}");
  // A readable trace is waiting at that place, so a fetch would find it. The block is left alone
  // because of its path and not because a file is missing.
  const std::string local = rig.ftp().local("/etc/cfg_Block1_x.qdt");
  fs::create_directories(fs::path(local).parent_path());
  testsupport::writeFile(local, outside);
  addBlock(rig, 10, name, "");
  KRNXLoggerCommunication comm;
  connect(comm, rig);
  BlockRecoveryServiceDefault recovery(dir_.file("work"), dir_.file("rdb.sqlite"), nullptr, &comm, nullptr,
                                       loggertest::loggerAt(rig.logger().port(), rig.ftp().port()), nullptr);
  EXPECT_FALSE(recovery.checkCorruptFiles());
  std::string text;
  EXPECT_EQ(recovery.getLastError(text), 10);
  EXPECT_NE(text.find(name), std::string::npos) << text;

  EXPECT_EQ(rig.uploads("/etc/"), std::vector<std::string>{"/etc/cfg_Block1_x.qdt"});
  EXPECT_TRUE(rig.uploads("/tmp/").empty());
  EXPECT_EQ(requestCount(rig, 0x39), 0u);
  EXPECT_EQ(requestCount(rig, 0x03), 0u);
  const RdbTraceBlockTbl after = rows();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].FileName, name);
  EXPECT_EQ(after[0].LoggerModuleName.str(), "canLogger0_corrupt");
}

// The listener allows two more attempts on a broken connection and refuses the third. After a
// stable connection, isDownloadCancelled() answers false twice and then true with nothing in
// between. It is therefore no plain getter: asking it counts, and an extra call would change a
// later answer.
TEST(BlockRecoveryRetries, TwoFurtherAttemptsUntilStable) {
  BlockRecoveryServiceDefault::DownloadFileTaskListener listener;
  EXPECT_TRUE(listener.onFileTransferConnectionBroken("a"));
  EXPECT_TRUE(listener.onFileTransferConnectionBroken("a"));
  EXPECT_FALSE(listener.onFileTransferConnectionBroken("a"));
  listener.onFileTransferConnectionStable("a");
  EXPECT_FALSE(listener.isDownloadCancelled());
  EXPECT_FALSE(listener.isDownloadCancelled());
  EXPECT_TRUE(listener.isDownloadCancelled());
}

}  // namespace
}  // namespace BlockRecoveryOnlineTest

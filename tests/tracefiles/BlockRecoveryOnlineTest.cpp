#include "tracefiles/BlockRecoveryServiceDefault.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "communication/ftp/FtpAccount.h"
#include "communication/ftp/FtpTimeouts.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/LoggerTestSupport.h"
#include "messages/BigEndian.h"
#include "messages/MessageFactoryRegistration.h"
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

constexpr uint64_t kFileTime = 1700000000000000;
const std::string kRoot = "/var/opt/ostrelin/data/";

std::string can(uint64_t time) {
  return R"({"kind": "can", "time": )" + std::to_string(time) + R"(, "channel": 1, "can_id": 5, "data": "01"})";
}

class BlockRecoveryOnline : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAllMessageFactories();
    registerProtocolMessageFactories();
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
      const std::string local = rig.ftp().local(kRoot + "can/" + name);
      fs::create_directories(fs::path(local).parent_path());
      testsupport::writeFile(local, content);
      size = content.size();
    }
    RdbTraceBlock b;
    b.DataBaseEntryId = id;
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
  SimLoggerWithFtp rig("request 0x39 ok\nrequest 0x3a ok\nrequest 0x03 ok\n");
  const std::string good = testsupport::writeTraceFile(
      dir_, "good.qdt",
      R"({"file_time": 1700000000000000, "records": [)" + can(kFileTime + 10) + ", " + can(kFileTime + 20) + "]}");
  addBlock(rig, 10, "good_Block1_x.qdt", good);
  addBlock(rig, 11, "junk_Block2_x.qdt", std::string(300, 'x'));
  addBlock(rig, 12, "gone_Block3_x.qdt", "");
  KRNXLoggerCommunication comm;
  connect(comm, rig);

  BlockRecoveryServiceDefault recovery(dir_.file("work"), dir_.file("rdb.sqlite"), nullptr, &comm, nullptr,
                                       loggertest::loggerAt(rig.logger().port(), rig.ftp().port()), nullptr);
  EXPECT_FALSE(recovery.checkCorruptFiles()) << "the failed download is reported";
  std::string text;
  EXPECT_NE(recovery.getLastError(text), 0);

  const std::vector<std::string> uploads = rig.uploads("/tmp/");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0], "/tmp/good_Block1_20231114_221320_20231114_221320.qdt");
  EXPECT_EQ(loggertest::requestsFor(rig.logger(), 0x39, 1).size(), 1u);
  EXPECT_EQ(loggertest::requestsFor(rig.logger(), 0x3A, 1).size(), 1u);
  const auto removals = loggertest::requestsFor(rig.logger(), 0x03, 1);
  ASSERT_EQ(removals.size(), 1u);
  const std::vector<uint8_t> payload = removals[0].payload();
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

// An upload the logger refuses changes nothing: no block deleted, the row as it was.
TEST_F(BlockRecoveryOnline, RefusedAnnouncementKeepsTheBlock) {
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

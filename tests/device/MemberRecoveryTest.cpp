// The member's recovery of corrupt trace blocks, as the online initialisation runs it: which
// firmware gets it, what it repairs and what it leaves, and how failures and interrupts end
// it, against the simulated logger and its FTP server.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "communication/logger/LoggerTestSupport.h"
#include "device/MemberTestSupport.h"
#include "device/QLXMember.h"
#include "device/RecordingMemberEvents.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbTraceSummary.h"
#include "rdb/ReferenceDb.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"
#include "tracefiles/BlockRecoveryListener.h"
#include "tracefiles/QdtWriteHelper.h"

namespace MemberRecoveryTest {
namespace {

namespace fs = std::filesystem;
using simlogger::SimLoggerWithFtp;
using testsupport::LogCapture;
using testsupport::TempDir;

const LogInstance kClientLog("client", "member-recovery");
const std::string kDataRoot = "/var/opt/ostrelin/data/";
constexpr uint64_t kFileTime = 1700000000000000;

class MemberRecoveryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { membertest::registerFactories(); }
};
const auto* const kEnvironment =
    testsupport::runsProgram("member_recovery_tests")
        ? ::testing::AddGlobalTestEnvironment(new MemberRecoveryEnvironment)
        : nullptr;

std::string canRecord(uint64_t time) {
  return R"({"kind": "can", "time": )" + std::to_string(time) + R"(, "channel": 1, "can_id": 5, "data": "01"})";
}

// Asks the member to stop as soon as the recovery reports its first block.
class InterruptingRecoveryListener : public BlockRecoveryListener {
 public:
  explicit InterruptingRecoveryListener(QLXMember& member) : member_(member) {}
  void onStatusText(const std::string&) override {}
  bool onProgress(const std::string&, int) override {
    member_.interruptInit();
    return true;
  }

 private:
  QLXMember& member_;
};

// A logger that takes repaired blocks, summaries and deletions, with a local copy of its
// reference database (one recording) that the member repairs.
class MemberRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.file("work"));
    events_.temporary = dir_.file("work") + "/";
  }

  // The logger, the local database with its recording, and the member connected.
  void start() {
    rig_ = std::make_unique<SimLoggerWithFtp>(
        membertest::loggerScript("77", "mb SN=77;System SW=4.2.0.901") +
        "request 0x39 ok\nrequest 0x3a ok\nrequest 0x03 ok\nrequest 0x05 ok 0000000100000005\n");
    ReferenceDb db(0);
    ASSERT_EQ(db.createDb(rdb(), ReferenceDb::kFormatVersion, false), 0);
    db.closeDb();
    ASSERT_EQ(db.openDb(rdb(), false, false, ReferenceDb::kFormatVersion), 0);
    RdbTraceSummary summary;
    summary.StartUpDbIdLink = 1;
    ASSERT_EQ(db.insert(summary), 0);
    db.closeDb();
    member_ = std::make_unique<QLXMember>(&kClientLog,
                                          loggertest::loggerAt(rig_->logger().port(), rig_->ftp().port()));
    member_->setClientListener(&events_);
    member_->setTempDirectory(events_.temporary);
    ASSERT_TRUE(member_->connectToLogger(false));
  }
  void TearDown() override { member_.reset(); }

  std::string rdb() const { return dir_.file("rdb.sqlite"); }

  // A corrupt block of the CAN module; its file on the logger when content is given.
  void addCorruptBlock(uint64_t id, const std::string& name, const std::string& content) {
    if (!content.empty()) testsupport::writeFile(rig_->ftp().local(kDataRoot + "can/" + name), content);
    RdbTraceBlock b;
    b.DataBaseEntryId = id;
    b.LoggerModuleName = "canLogger0_corrupt";
    b.FilePath = "can/";
    b.FileName = name;
    b.DataFileSize = content.empty() ? 100 : content.size();
    b.DataSize = b.DataFileSize;
    ReferenceDb db(0);
    ASSERT_EQ(db.openDb(rdb(), false, false, ReferenceDb::kFormatVersion), 0);
    ASSERT_EQ(db.insert(b, false), 0);
    db.closeDb();
  }
  // A trace file whose messages are readable up to its cut end.
  std::string readableFile(const std::string& name) {
    return testsupport::writeTraceFile(dir_, name,
                                       R"({"file_time": 1700000000000000, "records": [)" +
                                           canRecord(kFileTime + 10) + ", " + canRecord(kFileTime + 20) + "]}");
  }

  RdbTraceBlockTbl rows() {
    ReferenceDb db(0);
    EXPECT_EQ(db.openDb(rdb(), true, false, ReferenceDb::kFormatVersion), 0);
    RdbTraceBlockTbl out;
    db.getTraceBlockTbl(out);
    return out;
  }
  // id -> module name, for what the recovery left in the database.
  std::vector<std::pair<uint64_t, std::string>> modules() {
    std::vector<std::pair<uint64_t, std::string>> out;
    for (const RdbTraceBlock& b : rows()) out.emplace_back(b.DataBaseEntryId, b.LoggerModuleName.str());
    return out;
  }
  size_t requestCount(uint8_t id) {
    size_t n = 0;
    for (const auto& r : rig_->logger().records()) n += r.isRequest() && r.protocolId() == id ? 1 : 0;
    return n;
  }
  std::pair<int32_t, std::string> lastError() {
    std::string text;
    const int32_t code = member_->takeLastError(text);
    return {code, text};
  }

  TempDir dir_;
  loggertest::TestFtpAccount account_;
  RecordingMemberEvents events_;
  std::unique_ptr<SimLoggerWithFtp> rig_;
  std::unique_ptr<QLXMember> member_;
};

using Modules = std::vector<std::pair<uint64_t, std::string>>;

// Firmware before 1.8 keeps its blocks as they are; from 1.8 on a readable block is repaired
// and given back to the logger, one with nothing readable is removed here and there.
TEST_F(MemberRecovery, FromFirmware18OnCorruptBlocksAreRepairedOrRemoved) {
  struct Case {
    const char* firmware;
    bool runs;
  };
  const Case cases[] = {{"1.7.9", false}, {"1.8", true}, {"4.2.0.901", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    start();
    addCorruptBlock(10, "good_Block1_x.qdt", readableFile("good.qdt"));
    addCorruptBlock(11, "junk_Block2_x.qdt", std::string(300, 'x'));
    EXPECT_TRUE(member_->recoverCorruptFiles(c.firmware, rdb()));
    EXPECT_EQ(lastError().first, 0);
    if (c.runs) {
      EXPECT_EQ(modules(), (Modules{{10, "canLogger0"}}));
      EXPECT_EQ(rig_->uploads("/tmp/"),
                std::vector<std::string>{"/tmp/good_Block1_20231114_221320_20231114_221320.qdt"});
      EXPECT_EQ(loggertest::requestsFor(rig_->logger(), 0x39, 1).size(), 1u);
      EXPECT_EQ(loggertest::requestsFor(rig_->logger(), 0x03, 1).size(), 1u);
    } else {
      EXPECT_EQ(modules(), (Modules{{10, "canLogger0_corrupt"}, {11, "canLogger0_corrupt"}}));
      EXPECT_TRUE(rig_->uploads("/tmp/").empty());
      for (uint8_t id : {0x39, 0x3a, 0x03}) EXPECT_EQ(requestCount(id), 0u) << int(id);
    }
    member_.reset();
    rig_.reset();
    fs::remove(rdb());
  }
}

// A block whose file the logger does not have stays as it was and is reported, but the
// initialisation goes on; a block the member cannot reach for want of a link ends it with
// the client's "recovering failed" warning.
TEST_F(MemberRecovery, MissingFileGoesOnLostLinkStops) {
  start();
  addCorruptBlock(10, "gone_Block1_x.qdt", "");
  addCorruptBlock(11, "good_Block2_x.qdt", readableFile("good.qdt"));
  EXPECT_TRUE(member_->recoverCorruptFiles("4.2.0.901", rdb()));
  const auto missing = lastError();
  EXPECT_EQ(missing.first, 9) << "file not found: " << missing.second;
  EXPECT_NE(missing.second.find("gone_Block1_x.qdt"), std::string::npos) << missing.second;
  EXPECT_EQ(modules(), (Modules{{10, "canLogger0_corrupt"}, {11, "canLogger0"}}));

  // A block of the storage module comes over SFP, which this logger does not offer.
  RdbTraceBlock lss;
  lss.DataBaseEntryId = 12;
  lss.LoggerModuleName = "lssLogger0_corrupt";
  lss.FilePath = "lss/";
  lss.FileName = "lss_Block7_x.bckp";
  lss.DataFileSize = 100;
  lss.Comment = "lss0x1a";
  {
    ReferenceDb db(0);
    ASSERT_EQ(db.openDb(rdb(), false, false, ReferenceDb::kFormatVersion), 0);
    ASSERT_EQ(db.insert(lss, false), 0);
    db.closeDb();
  }
  LogCapture log;
  EXPECT_FALSE(member_->recoverCorruptFiles("4.2.0.901", rdb()));
  const auto lost = lastError();
  EXPECT_TRUE(lost.first == 6 || lost.first == 7 || lost.first == 8) << lost.first << " " << lost.second;
  EXPECT_TRUE(log.contains("text 83"));
  EXPECT_EQ(modules(), (Modules{{10, "canLogger0_corrupt"}, {11, "canLogger0"}, {12, "lssLogger0_corrupt"}}));
}

// An interrupt during the recovery ends it after the block in hand, with code 49; that block
// is repaired on the logger and in the database alike, the others stay.
TEST_F(MemberRecovery, InterruptEndsAfterTheBlockInHand) {
  start();
  addCorruptBlock(10, "one_Block1_x.qdt", readableFile("one.qdt"));
  addCorruptBlock(11, "two_Block2_x.qdt", readableFile("two.qdt"));
  InterruptingRecoveryListener listener(*member_);
  events_.recovery = &listener;
  LogCapture log;
  EXPECT_FALSE(member_->recoverCorruptFiles("4.2.0.901", rdb()));
  EXPECT_EQ(lastError().first, QLXMember::kErrorInterrupted);
  EXPECT_TRUE(log.contains("Interrupt flag received 4"));
  EXPECT_EQ(modules(), (Modules{{10, "canLogger0"}, {11, "canLogger0_corrupt"}}));
  EXPECT_EQ(rig_->uploads("/tmp/").size(), 1u);
  EXPECT_EQ(loggertest::requestsFor(rig_->logger(), 0x39, 1).size(), 1u);
}

}  // namespace
}  // namespace MemberRecoveryTest

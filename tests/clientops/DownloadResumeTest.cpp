// Whether an interrupted download's set can be resumed: its status files, the blocks still on
// the logger and the set's reference database, in folder sets and zip sets made by Python's
// zipfile (database entries under either separator).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clientops/DownloadResume.h"
#include "clientops/DownloadStatusFiles.h"
#include "common/LogInstance.h"
#include "messages/core/MessageArray.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbWrapper.h"
#include "support/TempDir.h"
#include "tracefiles/DownloadResumeInfo.h"

namespace downloadresumetest {

namespace fs = std::filesystem;

// Builds interrupted download sets on disk and checks what the resume check returns for them: a
// record to go on from, or no record and a refusal text. Tests adjust a cancelled report, makeSet
// writes it with a small database into a folder, and check compares that folder, or a zip packed
// from it, with the blocks in logger_. The fixture holds the logger's table and the work folder,
// so a test that changes logger_ must do so before it calls check.
RdbTraceBlock block(uint64_t id, const std::string& name, uint64_t blockNumber = 0) {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.LoggerModuleName = "CAN_1";
  b.FilePath = "can/";
  b.FileName = name;
  b.BlockNumber = blockNumber;
  return b;
}

// No expectation reads these bytes back; the test using this record checks the time stamp stored
// beside it.
std::shared_ptr<const MessageArray> lastRecord() {
  std::vector<uint8_t> bytes(14, 0);
  bytes[1] = 12;
  bytes[3] = 0x85;
  return std::make_shared<const MessageArray>(bytes.data(), bytes.size());
}

// googletest builds a new fixture for each test, so changes to logger_ and files under dir_ do not
// reach the next test.
class DownloadResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_);
    logger_.push_back(block(1, "b1.qdt"));
    logger_.push_back(block(2, "b2.qdt"));
  }

  // An interrupted set in `folder`: its database (blocks numbered 4 and 9) unless left out,
  // and the status files of the report.
  void makeSet(const std::string& folder, const DownloadStatusFiles::Report& report, bool withDatabase = true) {
    fs::create_directories(folder);
    if (withDatabase) {
      fs::create_directories(folder + "/rdb");
      RdbWrapper rdb(nullptr);
      RdbTraceBlockTbl blocks;
      // Block 1 is also on the logger, while block 5 is known only to this database. The logger's
      // rows keep block number 0, so a highest number of 9 can only come from here.
      blocks.push_back(block(1, "b1.qdt", 4));
      blocks.push_back(block(5, "b5.qdt", 9));
      rdb.setTables(blocks, RdbEventTbl{});
      ASSERT_TRUE(rdb.saveToRdbFile(folder + "/rdb/rdb.sqlite", "1.4.0"));
    }
    const DownloadStatusFiles::DeviceTexts texts{"abstract.txt", "type=data\n", "device_mbnr=7\n", ""};
    std::vector<std::string> errors;
    DownloadStatusFiles::write(folder, texts, report, log_, errors);
    ASSERT_TRUE(errors.empty());
  }

  // With b1.qdt finished and the span covering ids 1 to 2, b2.qdt is the block still to fetch. The
  // report holds only a pointer to passBlocks_, which is a member so that it outlives this call; a
  // second call refills the same table for earlier reports too.
  DownloadStatusFiles::Report cancelledReport(bool sorted) {
    DownloadStatusFiles::Report report;
    report.status = DownloadStatusFiles::kCancelled;
    report.sorted = sorted;
    report.finishedFiles = {"b1.qdt"};
    passBlocks_ = RdbTraceBlockTbl{};
    passBlocks_.push_back(block(1, "b1.qdt"));
    passBlocks_.push_back(block(2, "b2.qdt"));
    report.blocks = &passBlocks_;
    report.spans = {DataSpan{DataSpan::kIdRange, 1, 2, 0}};
    return report;
  }

  std::unique_ptr<DownloadResumeInfo> check(const std::string& path, int32_t& refusal) {
    return DownloadResume::check(path, logger_, work_, log_, refusal);
  }

  testsupport::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  std::string work_ = dir_.file("work");
  LogInstance log_{"client", "resume"};
  RdbTraceBlockTbl logger_;
  RdbTraceBlockTbl passBlocks_;
};

TEST_F(DownloadResumeTest, RefusalsNameWhatIsMissing) {
  struct Case {
    const char* name;
    // Changes one thing in an otherwise resumable set: the report, the logger's table or whether a
    // database is written.
    std::function<void(DownloadStatusFiles::Report&, RdbTraceBlockTbl& logger, bool& withDatabase)> arrange;
    int32_t text;
  };
  const std::vector<Case> cases = {
      {"a finished set has no resume information",
       [](auto& r, auto&, bool&) { r.status = DownloadStatusFiles::kFinished; }, DownloadResume::kTextNoInformation},
      {"no spans", [](auto& r, auto&, bool&) { r.spans.clear(); }, DownloadResume::kTextNoInformation},
      {"no blocks", [](auto& r, auto&, bool&) { r.blocks = nullptr; }, DownloadResume::kTextNoInformation},
      {"a block still missing is gone from the logger", [](auto&, RdbTraceBlockTbl& l, bool&) { l.pop_back(); },
       DownloadResume::kTextBlocksGone},
      {"the set lacks its database", [](auto&, auto&, bool& withDatabase) { withDatabase = false; },
       DownloadResume::kTextNoDatabase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index comes from the element's address, so c must stay a reference into cases. Each case
    // gets its own folder, set_0 to set_4; in a shared one the last case would find the database
    // written by those before it.
    const std::string folder = dir_.file(std::string("set_") + std::to_string(&c - cases.data()));
    DownloadStatusFiles::Report report = cancelledReport(false);
    bool withDatabase = true;
    // Keeps the original rows, because arrange changes the member that check reads. The EXPECT
    // lines below do not leave the loop on failure, so the rows are put back before the next case.
    RdbTraceBlockTbl logger = logger_;
    c.arrange(report, logger_, withDatabase);
    makeSet(folder, report, withDatabase);
    int32_t refusal = -1;
    EXPECT_EQ(check(folder, refusal), nullptr);
    EXPECT_EQ(refusal, c.text);
    logger_ = logger;
  }
  // A path that was never created is refused like a set without resume information.
  int32_t refusal = -1;
  EXPECT_EQ(check(dir_.file("nothing-there"), refusal), nullptr);
  EXPECT_EQ(refusal, DownloadResume::kTextNoInformation);
}

// A sorted download that stopped before it stored a record resumes from the start: its one
// source has no record to skip to.
TEST_F(DownloadResumeTest, ASortedSetThatStoredNothingResumesFromTheStart) {
  const std::string folder = dir_.file("nothing_stored");
  DownloadStatusFiles::Report report = cancelledReport(false);
  report.sorted = true;
  report.resumePoints.clear();
  makeSet(folder, report, true);
  int32_t refusal = -1;
  const std::unique_ptr<DownloadResumeInfo> record = check(folder, refusal);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(refusal, 0);
  EXPECT_TRUE(record->isSorted);
  EXPECT_EQ(record->lastMessage, nullptr);
  // The report listed no resume points, yet the record has one, with no last message.
  ASSERT_EQ(record->resumePoints.size(), 1u);
  EXPECT_EQ(record->resumePoints.front().lastMessage, nullptr);
}

TEST_F(DownloadResumeTest, AFolderSetGivesItsRecord) {
  makeSet(dir_.file("set"), cancelledReport(false));
  int32_t refusal = -1;
  const std::unique_ptr<DownloadResumeInfo> record = check(dir_.file("set"), refusal);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(refusal, 0);
  EXPECT_FALSE(record->isZip);
  EXPECT_EQ(record->path, dir_.file("set"));
  EXPECT_EQ(record->rdbPath, dir_.file("set") + "/rdb/rdb.sqlite");
  ASSERT_NE(record->rdb, nullptr);
  EXPECT_EQ(record->rdb->getTraceBlockCount(), 2u);
  // The larger of the database's numbers 4 and 9, not the number of its rows, which is 2.
  EXPECT_EQ(record->highestBlockNumber, 9u);
  ASSERT_EQ(record->spans.size(), 1u);
  EXPECT_EQ(record->spans[0].end, 2u);
}

TEST_F(DownloadResumeTest, EveryBlockFetchedNeedsNothingOnTheLogger) {
  DownloadStatusFiles::Report report = cancelledReport(true);
  report.finishedFiles = {"b1.qdt", "b2.qdt"};
  report.resumePoints = {DownloadResumeInfo::ResumePoint{DownloadResumeInfo::ResumePoint::kAnySource, 5, lastRecord()}};
  makeSet(dir_.file("set"), report);
  // With both files finished no block is missing, so even an empty logger table must not lead to a
  // refusal. In the refusal cases b2.qdt was unfinished, and removing it was enough.
  logger_ = RdbTraceBlockTbl{};
  int32_t refusal = -1;
  const std::unique_ptr<DownloadResumeInfo> record = check(dir_.file("set"), refusal);
  ASSERT_NE(record, nullptr);
  // The 5 is the time stamp of the report's single resume point.
  EXPECT_EQ(record->lastWrittenTimeStamp, 5u);
}

// The folder set is made once and packed anew for each case, so the zips differ only in their own
// name and the database's entry name.
TEST_F(DownloadResumeTest, ZipSetsFindTheirDatabaseByTheEndOfItsName) {
  makeSet(dir_.file("parts"), cancelledReport(false));
  struct Case {
    const char* zipName;
    const char* databaseEntry;
    bool found;
  };
  // The backslashes are halved twice, by C++ and then by Python's string literal, so four here
  // become one in the entry name. The xrdb entry is found because it still ends in rdb/rdb.sqlite;
  // other.sqlite does not. The .ZIP row shows that the extension's case does not matter.
  for (const Case& c : std::vector<Case>{{"a.zip", "rdb/rdb.sqlite", true},
                                         {"b.ZIP", "rdb\\\\rdb.sqlite", true},
                                         {"c.zip", "xrdb/rdb.sqlite", true},
                                         {"d.zip", "rdb/other.sqlite", false}}) {
    SCOPED_TRACE(c.zipName);
    const std::string zip = dir_.file(c.zipName);
    const std::string script =
        "import zipfile,sys\n"
        "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
        "  for n in ('abstract.txt','aborted.txt','blocks'): z.write(sys.argv[2]+'/'+n, n)\n"
        "  z.write(sys.argv[2]+'/rdb/rdb.sqlite', '" + std::string(c.databaseEntry) + "')\n";
    testsupport::writeFile(dir_.file("mkzip.py"), script);
    std::string out;
    ASSERT_EQ(testsupport::runPython(dir_, "'" + dir_.file("mkzip.py") + "' '" + zip + "' '" + dir_.file("parts") + "'",
                                     &out),
              0)
        << out;
    int32_t refusal = -1;
    const std::unique_ptr<DownloadResumeInfo> record = check(zip, refusal);
    EXPECT_EQ(record != nullptr, c.found);
    // The refused case has no record to look into, so it ends here.
    if (record == nullptr) {
      EXPECT_EQ(refusal, DownloadResume::kTextNoDatabase);
      continue;
    }
    EXPECT_TRUE(record->isZip);
    // For a zip the database path lies in the work folder, not inside the set as with a folder.
    EXPECT_EQ(record->rdbPath, work_ + "/rdb.sqlite");
    EXPECT_EQ(record->highestBlockNumber, 9u);
  }
}

}  // namespace downloadresumetest

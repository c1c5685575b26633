/*
 * Repairs damaged trace blocks in a data set on disk with BlockRecoveryServiceOffline and checks
 * the rows and files afterwards. The fixture keeps a database, a set with its data folder and a
 * work folder in one temporary directory; tests add rows and generated traces, run
 * checkCorruptFiles() and read the result back through new database connections. A block is either
 * repaired into a new file, has its row removed, or is left as it was. Further tests cover
 * progress and cancelling, a database that cannot be opened, and the merging of channel lists.
 */
#include "tracefiles/BlockRecoveryServiceOffline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbTraceSummary.h"
#include "rdb/RdbTraceSummaryTbl.h"
#include "rdb/ReferenceDb.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "tracefiles/BlockRecoveryListener.h"
#include "tracefiles/ChannelCarryingRecords.h"
#include "tracefiles/QdtWriteHelper.h"

namespace BlockRecoveryServiceTest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// In microseconds, so adding 1500000 gives a record 1.5 seconds into the file.
constexpr uint64_t kFileTime = 1700000000000000;  // 2023-11-14 22:13:20 UTC

std::string can(uint64_t time, int channel) {
  return R"({"kind": "can", "time": )" + std::to_string(time) + R"(, "channel": )" + std::to_string(channel) +
         R"(, "can_id": 291, "data": "0102"})";
}

// The extra text goes inside the outer object right after the records, so it has to start with its
// own comma, as in , "end": false.
std::string traceSpec(const std::vector<std::string>& records, const std::string& extra = "") {
  std::string list;
  for (const std::string& r : records) list += (list.empty() ? "" : ", ") + r;
  return R"({"file_time": )" + std::to_string(kFileTime) + R"(, "records": [)" + list + "]" + extra + "}";
}

// Keeps what the service reports and can cancel the run: onProgress() answers false once it has
// been called more than stopAfter times. With 2, the first two calls return true and the third
// false.
struct Listener : BlockRecoveryListener {
  void onStatusText(const std::string& text) override { statusTexts.push_back(text); }
  bool onProgress(const std::string&, int percentage) override {
    percentages.push_back(percentage);
    return percentages.size() <= stopAfter;
  }
  std::vector<std::string> statusTexts;
  std::vector<int> percentages;
  size_t stopAfter = 1000;
};

// A row can be added without its file, so a test can leave the file out or supply its own. The
// database lies beside the set and not inside it.
class BlockRecoveryFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerAllMessageFactories(); }

  void SetUp() override { freshSet(); }

  // An empty data set with an empty database, and an empty work folder.
  void freshSet() {
    // remove_all() takes away a link itself and leaves its target, so the links of an earlier case
    // are undone here. A folder that does not exist is no error. The folder outside is not made
    // again; the link test does that.
    for (const char* folder : {"set", "work", "outside"}) fs::remove_all(dir_.path() / folder);
    fs::remove(dbPath());
    fs::create_directories(dir_.path() / "set" / "data");
    fs::create_directories(dir_.path() / "work");
    ReferenceDb db(0);
    ASSERT_EQ(db.createDb(dbPath(), ReferenceDb::kFormatVersion, false), 0);
    db.closeDb();
  }

  std::string dbPath() const { return dir_.file("rdb.sqlite"); }
  fs::path data() const { return dir_.path() / "set" / "data"; }

  // A block row, and its file in the data set when a spec is given.
  void addBlock(uint64_t id, const std::string& module, const std::string& folder, const std::string& name,
                const std::string& spec, uint64_t fileSize = 100) {
    if (!spec.empty()) {
      fs::create_directories(data() / folder);
      testsupport::writeTraceFile(dir_, "set/data/" + folder + name, spec);
      // The side files left by the generator are removed, so that the data folder holds the trace
      // alone.
      fs::remove(data() / folder / (name + ".json"));
      fs::remove(data() / folder / (name + ".json.plain"));
      fs::remove(data() / folder / (name + ".content"));
    }
    RdbTraceBlock b;
    b.DataBaseEntryId = id;
    b.LoggerModuleName = module;
    b.FilePath = folder;
    b.FileName = name;
    b.DataFileSize = fileSize;
    b.DataSize = fileSize;
    // Values that a repair has to replace: the tests expect the channels and the comment to come
    // from the recovery and not from this row.
    b.CAN_CANextData = "2";
    b.Comment = "lss0x10";
    ReferenceDb db(0);
    ASSERT_EQ(db.openDb(dbPath(), false, false, ReferenceDb::kFormatVersion), 0);
    ASSERT_EQ(db.insert(b, false), 0);
    db.closeDb();
  }

  void addSummary(uint64_t startUp, int32_t valid = 1) {
    RdbTraceSummary s;
    s.StartUpDbIdLink = startUp;
    s.Valid = valid;
    s.AllDataFileSize = 1000;
    s.AllDataSize = 1000;
    s.CAN_CANextData = "01, 10";
    ReferenceDb db(0);
    ASSERT_EQ(db.openDb(dbPath(), false, false, ReferenceDb::kFormatVersion), 0);
    ASSERT_EQ(db.insert(s), 0);
    db.closeDb();
  }

  RdbTraceBlockTbl blocks() {
    ReferenceDb db(0);
    EXPECT_EQ(db.openDb(dbPath(), true, false, ReferenceDb::kFormatVersion), 0);
    RdbTraceBlockTbl out;
    db.getTraceBlockTbl(out);
    return out;
  }
  RdbTraceSummaryTbl summaries() {
    ReferenceDb db(0);
    EXPECT_EQ(db.openDb(dbPath(), true, false, ReferenceDb::kFormatVersion), 0);
    RdbTraceSummaryTbl out;
    db.getTraceSummaryTbl(out);
    return out;
  }

  BlockRecoveryServiceOffline service(Listener* listener = nullptr,
                                      BlockRecoveryServiceBase::InterruptFlag* flag = nullptr) {
    return BlockRecoveryServiceOffline(dir_.file("work"), dbPath(), dir_.file("set"), listener, flag);
  }

  TempDir dir_;
};

TEST_F(BlockRecoveryFixture, ReadablePartBecomesANewFileBesideTheDamagedOne) {
  addSummary(1);
  // The last record read is held back and never written (the file's end may be damaged), but
  // the block's times span everything read, the file-time record included.
  addBlock(10, "canLogger0_corrupt", "can/", "can_Block5_old_x.qdt",
           traceSpec({can(kFileTime + 500000, 1), can(kFileTime + 1500000, 2), can(kFileTime + 2600000, 1)},
                     R"(, "end": false)"));
  const std::string damaged = testsupport::readFile(data() / "can" / "can_Block5_old_x.qdt");
  Listener listener;
  auto recovery = service(&listener);
  ASSERT_TRUE(recovery.checkCorruptFiles());

  const RdbTraceBlockTbl rows = blocks();
  ASSERT_EQ(rows.size(), 1u);
  const RdbTraceBlock& b = rows[0];
  EXPECT_EQ(b.LoggerModuleName.str(), "canLogger0");
  EXPECT_EQ(b.FilePath.str(), "can/");
  // The end stamp is the file time plus 2.6 seconds, cut to whole seconds: 22:13:20 becomes
  // 22:13:22. It comes from the held-back record, though that one is not in the new file.
  EXPECT_EQ(b.FileName, "can_Block5_20231114_221320_20231114_221322.qdt");
  EXPECT_EQ(b.DataStartTimeUTC, kFileTime);
  EXPECT_EQ(b.DataEndTimeUTC, kFileTime + 2600000);
  EXPECT_EQ(b.CAN_CANextData.str(), "01, 02");
  EXPECT_EQ(b.Comment.str().rfind("client recovered trace file at [", 0), 0u) << b.Comment.str();
  const fs::path repaired = data() / "can" / b.FileName;
  ASSERT_TRUE(fs::exists(repaired));
  EXPECT_EQ(b.DataFileSize, fs::file_size(repaired));
  EXPECT_EQ(testsupport::readFile(data() / "can" / "can_Block5_old_x.qdt"), damaged) << "damaged file kept as is";

  std::string out;
  ASSERT_EQ(testsupport::runPython(dir_, "'" KRNX_QDTREAD_SCRIPT "' '" + repaired.string() + "'", &out), 0) << out;
  EXPECT_NE(out.find("filetime 1700000000000000"), std::string::npos);
  EXPECT_NE(out.find(" 000b 0 500000 "), std::string::npos) << out;
  EXPECT_NE(out.find(" 000b 0 1500000 "), std::string::npos) << out;
  EXPECT_EQ(out.find(" 000b 0 2600000 "), std::string::npos) << "the held record is not written";

  const RdbTraceSummaryTbl s = summaries();
  ASSERT_EQ(s.size(), 1u);
  // The whole size of the repaired file is added, and the 100 bytes that the row claimed before
  // are not taken off. The channels 01, 10 and 01, 02 merge without a repeat.
  EXPECT_EQ(s[0].AllDataFileSize, 1000 + b.DataFileSize);
  EXPECT_EQ(s[0].CAN_CANextData, "01, 02, 10");
  EXPECT_EQ(listener.percentages, (std::vector<int>{0}));
}

// Containers, analog and GPIO records stand for the channels and ports they carry.
TEST_F(BlockRecoveryFixture, RecoveredBlockListsTheChannelsRecordsCarry) {
  // In time order: a step back in time ends the recovery as a gap does.
  std::vector<std::string> records = {can(kFileTime + 500, 3)};
  for (const std::string& r : testsupport::channelCarryingRecords(kFileTime + 1000)) records.push_back(r);
  records.push_back(can(kFileTime + 2000, 4));  // held back as the possibly damaged end
  addBlock(10, "canLogger0_corrupt", "can/", "can_Block5_old_x.qdt", traceSpec(records, R"(, "end": false)"));
  ASSERT_TRUE(service().checkCorruptFiles());
  const RdbTraceBlockTbl rows = blocks();
  ASSERT_EQ(rows.size(), 1u);
  // Channel 4 is missing because its record is held back. Such a record counts for the block's end
  // time but not for its channels.
  EXPECT_EQ(rows[0].CAN_CANextData.str(), "03");
  testsupport::expectChannelCarryingColumns(rows[0]);
}

// The loggers' own recovery renames an unreadable file to ".gz" to try it compressed;
// here a copy is tried, and a file that holds nothing usable removes only the block's row.
TEST_F(BlockRecoveryFixture, UnusableFileRemovesTheRowAndStaysUnderItsName) {
  // Without a spec addBlock() writes just the row; the next line supplies 200 bytes that are
  // neither a trace nor a compressed one.
  addBlock(10, "a_corrupt", "can/", "junk_Block1_x.qdt", "");
  testsupport::writeFile(data() / "can" / "junk_Block1_x.qdt", std::string(200, 'x'));
  addBlock(11, "b_corrupt", "can/", "empty_Block2_x.qdt", traceSpec({}));
  // This row and the next stay although neither has a file, and the run still returns true. The
  // camera block and the block of size zero are passed over and not counted as failures.
  addBlock(12, "Camera_corrupt", "cam/", "c.qdt", "");
  addBlock(13, "zero_corrupt", "can/", "z.qdt", "", 0);
  auto recovery = service();
  EXPECT_TRUE(recovery.checkCorruptFiles());
  std::vector<uint64_t> left;
  for (const RdbTraceBlock& b : blocks()) left.push_back(b.DataBaseEntryId);
  EXPECT_EQ(left, (std::vector<uint64_t>{12, 13}));
  EXPECT_EQ(testsupport::readFile(data() / "can" / "junk_Block1_x.qdt"), std::string(200, 'x'));
  EXPECT_FALSE(fs::exists(data() / "can" / "junk_Block1_x.qdt.gz"));
}

// Failures that may pass leave the block as it was, the others go on, and the run says so.
TEST_F(BlockRecoveryFixture, PassingFailuresKeepTheBlockAndAreReported) {
  addBlock(10, "a_corrupt", "can/", "missing_Block1_x.qdt", "");
  addBlock(11, "b_corrupt", "../", "outside_Block2_x.qdt", "");
  addBlock(12, "c_corrupt", "can/", "good_Block3_x.qdt", traceSpec({can(kFileTime + 1, 1), can(kFileTime + 2, 1)}));
  // The repaired name of the next block is taken already.
  addBlock(13, "d_corrupt", "can/", "taken_Block4_x.qdt", traceSpec({can(kFileTime + 1, 1), can(kFileTime + 2, 1)}));
  // Records 1 and 2 microseconds after the file time fall into the same second, so the repaired
  // name can be worked out in advance. A file already there must not be overwritten.
  testsupport::writeFile(data() / "can" / "taken_Block4_20231114_221320_20231114_221320.qdt", "other");
  auto recovery = service();
  EXPECT_FALSE(recovery.checkCorruptFiles());
  std::string text;
  EXPECT_NE(recovery.getLastError(text), 0);
  const RdbTraceBlockTbl rows = blocks();
  ASSERT_EQ(rows.size(), 4u) << "nothing removed";
  EXPECT_EQ(rows[0].LoggerModuleName.str(), "a_corrupt");
  EXPECT_EQ(rows[1].LoggerModuleName.str(), "b_corrupt");
  EXPECT_EQ(rows[2].LoggerModuleName.str(), "c") << "the good block is repaired all the same";
  EXPECT_EQ(rows[3].LoggerModuleName.str(), "d_corrupt") << "row unchanged when its file could not be stored";
  EXPECT_EQ(testsupport::readFile(data() / "can" / "taken_Block4_20231114_221320_20231114_221320.qdt"), "other");
}

// A full disk while the repaired file is written: the block stays, nothing half-written stays.
TEST_F(BlockRecoveryFixture, FullDiskKeepsTheBlockAndLeavesNoRepairedFile) {
  std::vector<std::string> records;
  for (int i = 0; i < 50; ++i) records.push_back(can(kFileTime + 1000 * i, 1 + i % 2));
  addBlock(10, "c_corrupt", "can/", "full_Block1_x.qdt", traceSpec(records));
  const std::string damaged = testsupport::readFile(data() / "can" / "full_Block1_x.qdt");
  // The limit is half the damaged file's size, too little for a repaired one with nearly the same
  // records. The checks return false instead of using EXPECT_, and the helper turns that answer
  // into its result.
  const auto outcome = testsupport::runOnSmallDisk(
      testsupport::SmallDiskKind::FileLimit, damaged.size() / 2, dir_.str(), [&](const std::string&) {
        auto recovery = service();
        if (recovery.checkCorruptFiles()) return false;
        std::string text;
        if (recovery.getLastError(text) == 0) return false;
        for (const auto& entry : fs::directory_iterator(dir_.path() / "work"))
          if (entry.path().filename().string().rfind("recover", 0) == 0) return false;
        const RdbTraceBlockTbl rows = blocks();
        return rows.size() == 1 && rows[0].LoggerModuleName.str() == "c_corrupt" &&
               testsupport::readFile(data() / "can" / "full_Block1_x.qdt") == damaged;
      });
  if (outcome.result == testsupport::SmallDiskResult::Unavailable) GTEST_SKIP() << outcome.detail;
  EXPECT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
}

// A repaired LSS block belongs in logic_repaired/, which freshSet() does not make. The service
// does not create it either: it stops with error 20 and leaves the row alone.
TEST_F(BlockRecoveryFixture, MissingRepairFolderEndsTheRunWithError20) {
  addBlock(10, "lssLogger0_corrupt", "lss/", "lss_Block1_x.qdt", traceSpec({can(kFileTime + 1, 1), can(kFileTime + 2, 1)}));
  auto recovery = service();
  EXPECT_FALSE(recovery.checkCorruptFiles());
  std::string text;
  EXPECT_EQ(recovery.getLastError(text), 20);
  EXPECT_NE(text.find("logic_repaired/"), std::string::npos) << text;
  EXPECT_EQ(blocks()[0].LoggerModuleName.str(), "lssLogger0_corrupt") << "the row is only changed once stored";
}

// Folder and name come from the set's database: the damaged file is read, and the repaired
// one written, only inside the set and never through a link. Such a block stays as it is,
// nothing outside the set is written, and the copy the repair read is gone afterwards.
TEST_F(BlockRecoveryFixture, FilesReachedThroughALinkAreRefused) {
  // One way to get outside the set through a link. In the first three cases the damaged file is
  // behind the link, so reading is refused with 10; in the last it is the folder for the result,
  // and storing is refused with 23.
  struct Case {
    const char* name;
    const char* module;
    const char* folder;  // the block's
    const char* link;    // below the set, leading outside
    bool toFile;         // the link names the damaged file outside, else the outside folder
    int32_t error;
  };
  const Case cases[] = {
      {"a linked folder", "can_corrupt", "can/", "data/can", false, 10},
      {"a linked data folder", "can_corrupt", "can/", "data", false, 10},
      {"a linked file", "can_corrupt", "can/", "data/can/f_Block1_x.qdt", true, 10},
      {"a linked folder for the repaired file", "lssLogger0_corrupt", "lss/", "data/logic_repaired", false, 23},
  };
  const fs::path outside = dir_.path() / "outside";
  // Paths and contents of the files outside, sorted because a directory iterator gives no fixed
  // order and the two lists are compared as a whole.
  auto filesOutside = [&] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(outside))
      if (entry.is_regular_file()) files.emplace_back(entry.path().string(), testsupport::readFile(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshSet();
    fs::create_directories(outside);
    const fs::path link = dir_.path() / "set" / c.link;
    // For the data folder case this takes away the empty folder that freshSet() made, which has to
    // go before a link can have its name. In the other cases there is nothing to remove.
    fs::remove(link);
    fs::create_directories(link.parent_path());
    if (c.toFile) {
      fs::create_symlink(outside / "f_Block1_x.qdt", link);
    } else {
      fs::create_directory_symlink(outside, link);
    }
    // Written through the link where it leads inside the set.
    addBlock(10, c.module, c.folder, "f_Block1_x.qdt", traceSpec({can(kFileTime + 1, 1), can(kFileTime + 2, 1)}));
    // Taken after addBlock(), which may itself write the damaged file outside; in an earlier list
    // that file would be missing and look like the service's work.
    const auto before = filesOutside();
    testsupport::LogCapture log;
    {
      // The service is destroyed at the end of this block, before the work folder is searched for
      // a leftover copy, whose name would start with corrupt.
      auto recovery = service();
      EXPECT_FALSE(recovery.checkCorruptFiles());
      std::string text;
      EXPECT_EQ(recovery.getLastError(text), c.error) << text;
    }
    EXPECT_TRUE(log.contains("Refused block file "));
    const RdbTraceBlockTbl rows = blocks();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].LoggerModuleName.str(), c.module) << "the block stays as it is";
    EXPECT_EQ(rows[0].FileName, "f_Block1_x.qdt");
    EXPECT_EQ(filesOutside(), before) << "nothing written outside the set";
    for (const auto& entry : fs::directory_iterator(dir_.path() / "work"))
      EXPECT_NE(entry.path().filename().string().rfind("corrupt", 0), 0u) << entry.path();
  }
}

TEST_F(BlockRecoveryFixture, ProgressForEachBlockAndACancelStopsTheLoop) {
  for (uint64_t i = 0; i < 3; ++i) {
    addBlock(10 + i, "m_corrupt", "can/", "f" + std::to_string(i) + "_Block1_x.qdt",
             traceSpec({can(kFileTime + 1, 1), can(kFileTime + 2, 1)}));
  }
  Listener listener;
  // The third call answers false, so the third block is not repaired while the first two are. The
  // run still returns true, as a cancel is not a failure.
  listener.stopAfter = 2;
  auto recovery = service(&listener);
  EXPECT_TRUE(recovery.checkCorruptFiles());
  // The percentage is the number of blocks done times 100, divided by 3 in whole numbers: 0, 33,
  // 66. It is reported before the block is worked on, so no call with 100 follows.
  EXPECT_EQ(listener.percentages, (std::vector<int>{0, 33, 66}));
  EXPECT_EQ(listener.statusTexts.size(), 3u);  // the found text, then one per block done
  // The compared tail is 21 characters long, with the two line breaks included; another text needs
  // a new count.
  EXPECT_EQ(listener.statusTexts[1].substr(listener.statusTexts[1].size() - 21), "\n\nRecover files 1 / 3");
  size_t repaired = 0;
  for (const RdbTraceBlock& b : blocks()) repaired += b.LoggerModuleName.str() == "m" ? 1 : 0;
  EXPECT_EQ(repaired, 2u);
}

TEST_F(BlockRecoveryFixture, UnopenableDatabaseIsError22) {
  // No file was made at this path. The error text is the bare path, without the name of a block.
  BlockRecoveryServiceOffline recovery(dir_.file("work"), dir_.file("none.sqlite"), dir_.file("set"), nullptr,
                                       nullptr);
  EXPECT_FALSE(recovery.checkCorruptFiles());
  std::string text;
  EXPECT_EQ(recovery.getLastError(text), 22);
  EXPECT_EQ(text, dir_.file("none.sqlite"));
}

// Lists are split at commas and spaces, merged without repeats and sorted as text: 1, 2 and 2,10
// give 1, 10, 2. Two-digit channels such as 02 and 10 keep their numeric order. The entry n/a and
// an empty list add nothing, and if nothing is left the result is n/a.
TEST(BlockRecoveryMerge, ChannelListsMergeInTextOrder) {
  struct Case {
    const char* summary;
    const char* block;
    const char* merged;
  };
  const Case cases[] = {
      {"1, 2", "2,10", "1, 10, 2"}, {"n/a", "n/a", "n/a"}, {"", "", "n/a"}, {"n/a", "3", "3"}, {"Ctr Async", "Sync", "Async, Ctr, Sync"},
  };
  for (const Case& c : cases) EXPECT_EQ(BlockRecoveryServiceBase::mergeChannelLists(c.summary, c.block), c.merged);
}

}  // namespace
}  // namespace BlockRecoveryServiceTest

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "rdb/QLXRdbWrapper.h"
#include "rdb/QLXReferenceDb.h"
#include "rdb/RdbTestSupport.h"
#include "support/TempDir.h"

namespace QLXRdbWrapperTest {

namespace {

using testsupport::TempDir;

// A cluster database as the merge leaves it, built by the sqlite3 program: blocks stored in
// the id order 1, 5, 3, 4 with member tags in their module names and offset tags in their
// comments, and two member rows.
std::string buildClusterFile(const TempDir& dir, bool withTable = true) {
  const std::string path = rdbtest::buildFixture(dir, "rdb_1_4_0");
  if (path.empty()) return path;
  std::string sql =
      "DELETE FROM TraceBlockTbl;"
      "INSERT INTO TraceBlockTbl (DataBaseEntryId, LoggerModuleName, FileName, DataStartTimeUTC, DataEndTimeUTC, "
      "Comment) VALUES "
      "(1, 'CAN_1|4711', 'a', 10, 20, 'qlxOffset|33'),"
      "(5, 'CAN_1', 'b', 20, 30, '*a|b*qlxOffset|-5'),"
      "(3, 'CAN_1|abc', 'c', 30, 40, 'n/a'),"
      "(4, 'RCPalmoServer|2', 'd', 40, 50, 'qlxOffset|x');";
  if (withTable) {
    sql +=
        "CREATE TABLE QLXTbl (Mainboardnumber INTEGER,Name VARCHAR,IP VARCHAR,CANOffset INTEGER,"
        "SerialOffset INTEGER,EthernetOffset INTEGER,EthernetFPGAEOffset INTEGER,FlexRayOffset INTEGER,"
        "LINOffset INTEGER,CameraOffset INTEGER,AnalogOffset INTEGER,GpioOffset INTEGER,CCPXCPOffset INTEGER,"
        "TTYOffset INTEGER,MIIOffset INTEGER);"
        "INSERT INTO QLXTbl VALUES (4711, 'one', '127.0.0.2', 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);"
        "INSERT INTO QLXTbl VALUES (2, 'two', '127.0.0.3', 20, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);";
  }
  rdbtest::sqliteCli(path, sql);
  return path;
}

TEST(QLXRdbWrapperTest, ReadsMemberTagsOffsetsAndTable) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string path = buildClusterFile(dir);
  ASSERT_FALSE(path.empty());
  QLXRdbWrapper w(nullptr);
  ASSERT_TRUE(w.initialiseFromRdbFile(path, true, "/data/", 99));
  const RdbTraceBlockTbl blocks = w.getTraceBlockTbl();
  ASSERT_EQ(blocks.size(), 4u);
  const struct {
    uint64_t id;
    int32_t member;
    int64_t offset;
  } expected[] = {{1, 4711, 33}, {3, 0, 0}, {4, 2, 0}, {5, 99, -5}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blocks[i].DataBaseEntryId, expected[i].id);
    EXPECT_EQ(blocks[i].getMemberIndex(), expected[i].member);
    EXPECT_EQ(blocks[i].getQlxTimeOffset(), expected[i].offset);
    EXPECT_TRUE(blocks[i].getLssFlag());
    EXPECT_EQ(blocks[i].getDataRootPath(), "/data/");
  }
  EXPECT_EQ(w.getVersionText(), "1.4.0");
  EXPECT_EQ(w.getTraceSummaryTbl().size(), 1u);
  ASSERT_EQ(w.copyQLXTbl().size(), 2u);

  const ChannelStartOffsets one = w.getChannelOffsets(4711);
  EXPECT_EQ(one.getCANOffset(), 1);  // stored 0
  EXPECT_EQ(one.getSerialOffset(), 2);
  EXPECT_EQ(one.getLINOffset(), 6);
  EXPECT_EQ(one.getAnalogOffset(), 8);
  EXPECT_EQ(one.getMIIOffset(), 12);
  EXPECT_EQ(one.getMainboardNumber(), 4711);
  EXPECT_EQ(w.getChannelOffsets(2).getCANOffset(), 20);
  const ChannelStartOffsets none = w.getChannelOffsets(5);
  EXPECT_FALSE(none.hasOffsets());
  EXPECT_EQ(none.getMainboardNumber(), 0);
}

TEST(QLXRdbWrapperTest, FilesWithoutTableOrSummariesStillRead) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string path = buildClusterFile(dir, false);
  ASSERT_FALSE(path.empty());
  QLXRdbWrapper w(nullptr);
  ASSERT_TRUE(w.initialiseFromRdbFile(path, false, "", 0));
  EXPECT_TRUE(w.copyQLXTbl().empty());
  EXPECT_EQ(w.getTraceBlockTbl().size(), 4u);

  const std::string old = rdbtest::buildFixture(dir, "rdb_1_0_0");
  ASSERT_FALSE(old.empty());
  // Read after a file with a summary: none of it stays.
  ASSERT_TRUE(w.initialiseFromRdbFile(path, false, "", 0));
  ASSERT_EQ(w.getTraceSummaryTbl().size(), 1u);
  ASSERT_TRUE(w.initialiseFromRdbFile(old, false, "", 0));
  EXPECT_TRUE(w.getTraceSummaryTbl().empty());
  EXPECT_EQ(w.getVersionText(), "1.0.0");

  EXPECT_FALSE(w.initialiseFromRdbFile(dir.file("missing.sqlite"), false, "", 0));
}

// Everything the file would give back, in list order: stored columns as the file holds them
// (the wrapper saved again) and what a read adds to each block.
std::string wrapperState(QLXRdbWrapper& w, const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  EXPECT_TRUE(w.writeRdbFile(path, ReferenceDb::kFormatVersion));
  std::string state = rdbtest::sqliteCli(path, "SELECT * FROM TraceBlockTbl") + "#" +
                      rdbtest::sqliteCli(path, "SELECT * FROM EventTbl") + "#" +
                      rdbtest::sqliteCli(path, "SELECT * FROM TraceSummaryTbl") + "#" +
                      rdbtest::sqliteCli(path, "SELECT * FROM QLXTbl") + "#" + w.getVersionText() + "#";
  for (const RdbTraceBlock& b : w.getTraceBlockTbl()) {
    state += std::to_string(b.TraceEntryId) + "," + std::to_string(b.DataBaseEntryId) + "," +
             std::to_string(b.getMemberIndex()) + "," + std::to_string(b.getQlxTimeOffset()) + "," +
             std::to_string(b.getLssFlag()) + "," + b.getDataRootPath() + ";";
  }
  for (const RdbEvent& e : w.getEventTbl())
    state += std::to_string(e.EventEntryId) + "," + std::to_string(e.DataBaseEntryId) + "," + e.Comment + ";";
  for (const RdbTraceSummary& s : w.getTraceSummaryTbl()) state += std::to_string(s.EntryId) + ";";
  return state;
}

TEST(QLXRdbWrapperTest, TakingTheSavedListsGivesWhatReadingTheFileGives) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string path = buildClusterFile(dir);
  ASSERT_FALSE(path.empty());
  QLXRdbWrapper source(nullptr);
  ASSERT_TRUE(source.initialiseFromRdbFile(path, false, "/part/", 3));
  // Events out of id order with a shared id, as a composition of members leaves them; the
  // blocks keep the file's order 1, 5, 3, 4 after a re-set.
  RdbEventTbl events;
  for (const auto& [id, text] : {std::pair<uint64_t, const char*>{9, "late|2"}, {2, "a|4711"}, {2, "b|2"}}) {
    RdbEvent e;
    e.DataBaseEntryId = id;
    e.Type = EVENT_MARKER;
    e.EventEntryId = 77;
    e.Comment = text;
    events.push_back(e);
  }
  RdbTraceBlockTbl blocks = source.getTraceBlockTbl();
  std::swap(blocks[1], blocks[3]);
  for (RdbTraceBlock& b : blocks) b.TraceEntryId = 5;  // keys of the parts, repeated
  source.setTables(blocks, events, source.getTraceSummaryTbl(), source.copyQLXTbl());
  const std::string written = dir.file("written.sqlite");
  ASSERT_TRUE(source.writeRdbFile(written, ReferenceDb::kFormatVersion));

  QLXRdbWrapper read(nullptr);
  ASSERT_TRUE(read.initialiseFromRdbFile(written, true, "/image/", 99));
  QLXRdbWrapper taken(nullptr);
  ASSERT_TRUE(taken.initialiseFromSaved(source, ReferenceDb::kFormatVersion, true, "/image/", 99));
  EXPECT_EQ(wrapperState(taken, dir, "taken.sqlite"), wrapperState(read, dir, "read.sqlite"));
  EXPECT_EQ(taken.getTraceBlockCount(), 4u);
  EXPECT_EQ(taken.getStartTimeOfEntry(5), read.getStartTimeOfEntry(5));
  EXPECT_EQ(source.getTraceBlockCount(), 0u);
  EXPECT_TRUE(source.copyQLXTbl().empty());
}

TEST(QLXRdbWrapperTest, SavedListsOfAnOlderFormatAreNotTaken) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string path = buildClusterFile(dir);
  ASSERT_FALSE(path.empty());
  QLXRdbWrapper source(nullptr);
  ASSERT_TRUE(source.initialiseFromRdbFile(path, false, "", 0));
  QLXRdbWrapper target(nullptr);
  // The older format's columns would drop fields on the way through the file.
  EXPECT_FALSE(target.initialiseFromSaved(source, "1.3.0", false, "", 0));
  EXPECT_FALSE(target.initialiseFromSaved(target, ReferenceDb::kFormatVersion, false, "", 0));
  EXPECT_EQ(target.getTraceBlockCount(), 0u);
  EXPECT_EQ(source.getTraceBlockCount(), 4u);
}

TEST(QLXRdbWrapperTest, OffsetTagIsReadWithItsSign) {
  const struct {
    const char* comment;
    bool tagged;
    int64_t offset;
  } cases[] = {
      {"qlxOffset|-5", true, -5},
      {"*x|y*qlxOffset|250", true, 250},
      {"qlxOffset|", true, 0},
      {"qlxOffset|abc", true, 0},
      {"n/a", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    int64_t offset = 77;
    EXPECT_EQ(QLXRdbWrapper::clusterOffsetOf(c.comment, offset), c.tagged);
    if (c.tagged) {
      EXPECT_EQ(offset, c.offset);
    }
  }
}

TEST(QLXRdbWrapperTest, WriteReplacesTheFileOnlyWhenComplete) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string source = buildClusterFile(dir);
  ASSERT_FALSE(source.empty());
  QLXRdbWrapper w(nullptr);
  ASSERT_TRUE(w.initialiseFromRdbFile(source, false, "", 0));

  const std::string target = dir.file("out.sqlite");
  ASSERT_TRUE(w.writeRdbFile(target, ReferenceDb::kFormatVersion));
  EXPECT_EQ(rdbtest::sqliteCli(target, "SELECT Mainboardnumber, Name, CANOffset FROM QLXTbl;"),
            "4711|one|0\n2|two|20\n");
  EXPECT_EQ(rdbtest::sqliteCli(target, "SELECT DataBaseEntryId FROM TraceBlockTbl ORDER BY rowid;"), "1\n3\n4\n5\n");
  EXPECT_EQ(rdbtest::sqliteCli(target, "SELECT count(*) FROM TraceSummaryTbl;"), "1\n");

  // Composed from parts: no summaries; the earlier file is replaced.
  w.setTablesKeepSummary(w.getTraceBlockTbl(), w.getEventTbl(), QLXTbl(1));
  ASSERT_TRUE(w.writeRdbFile(target, ReferenceDb::kFormatVersion));
  EXPECT_EQ(rdbtest::sqliteCli(target, "SELECT count(*) FROM TraceSummaryTbl; SELECT count(*) FROM QLXTbl;"),
            "0\n1\n");

  // When the new file cannot be made, the previous one stays as it was.
  std::filesystem::create_directory(target + ".tmp");
  EXPECT_FALSE(w.writeRdbFile(target, ReferenceDb::kFormatVersion));
  EXPECT_EQ(rdbtest::sqliteCli(target, "SELECT count(*) FROM QLXTbl;"), "1\n");
}

TEST(QLXRdbWrapperTest, SettersMakeNewSnapshots) {
  QLXRdbWrapper w(nullptr);
  RdbTraceBlock b;
  b.DataBaseEntryId = 7;
  RdbEvent e;
  e.DataBaseEntryId = 3;
  RdbTraceSummary s;
  QLXTblEntry row;
  row.Mainboardnumber = 5;
  w.setTables(RdbTraceBlockTbl{b}, RdbEventTbl{e}, RdbTraceSummaryTbl{s}, QLXTbl{row});
  const auto heldBlocks = w.getTraceBlockTblPtr();
  const auto heldEvents = w.getEventTblPtr();
  w.setTables(RdbTraceBlockTbl(), RdbEventTbl(), RdbTraceSummaryTbl(), QLXTbl());
  EXPECT_EQ(heldBlocks->size(), 1u);
  EXPECT_EQ(heldEvents->size(), 1u);
  EXPECT_TRUE(w.getTraceBlockTbl().empty());
  EXPECT_TRUE(w.copyQLXTbl().empty());
  w.setTables(RdbTraceBlockTbl{b}, RdbEventTbl{e}, RdbTraceSummaryTbl{s}, QLXTbl{row});
  EXPECT_EQ(w.getTraceSummaryTbl().size(), 1u);
  EXPECT_EQ(w.getChannelOffsets(5).getMainboardNumber(), 5);
  EXPECT_EQ(w.getStartTimeOfEntry(7), 0u);
}

TEST(QLXRdbWrapperTest, InterruptEndsTheReadWithEveryLockReleased) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string path = buildClusterFile(dir);
  ASSERT_FALSE(path.empty());
  QLXRdbWrapper w(nullptr);
  w.setInitInterrupted(true);
  EXPECT_TRUE(w.initialiseFromRdbFile(path, false, "", 0));
  EXPECT_TRUE(w.getTraceBlockTbl().empty());
  // Every lock is free again: each of these takes one.
  EXPECT_TRUE(RdbWrapper::processRdbMutex().tryLock());
  RdbWrapper::processRdbMutex().unlock();
  EXPECT_TRUE(w.getEventTbl().empty());
  EXPECT_TRUE(w.copyQLXTbl().empty());
  w.setInitInterrupted(false);
  EXPECT_TRUE(w.initialiseFromRdbFile(path, false, "", 0));
  EXPECT_EQ(w.getTraceBlockTbl().size(), 4u);
}

// Interrupted at a chosen check of the read.
class InterruptedAt : public QLXRdbWrapper {
 public:
  explicit InterruptedAt(int check) : QLXRdbWrapper(nullptr), check_(check) {}
  bool checkInterrupt() override { return ++calls_ == check_; }

 private:
  int check_;
  int calls_ = 0;
};

TEST(QLXRdbWrapperTest, InterruptAfterTheEventsLeavesThemUsable) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string path = buildClusterFile(dir);
  ASSERT_FALSE(path.empty());
  InterruptedAt w(2);
  // Earlier content with more events than the file has.
  RdbEventTbl many;
  for (uint64_t id = 1; id <= 20; ++id) {
    many.emplace_back();
    many.back().DataBaseEntryId = id;
    many.back().EventTimeUTC = id;
  }
  w.setTables(RdbTraceBlockTbl(), many, RdbTraceSummaryTbl(), QLXTbl());
  EXPECT_TRUE(w.initialiseFromRdbFile(path, false, "", 0));
  ASSERT_EQ(w.getEventTbl().size(), 3u);
  // The file's events are found by id, and the earlier ones are gone.
  EXPECT_EQ(w.getStartTimeOfEntry(5), 1600000005000000u);
  EXPECT_EQ(w.getStartTimeOfEntry(20), 0u);
  EXPECT_TRUE(w.copyQLXTbl().empty());
}

}  // namespace

}  // namespace QLXRdbWrapperTest

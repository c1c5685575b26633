// Databases built by the sqlite3 program from the scripts in data/, as loggers of each
// format version write them.

#include <gtest/gtest.h>

#include <filesystem>

#include "rdb/RdbTestSupport.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "support/TempDir.h"

namespace RdbFixtureTest {

namespace {

using testsupport::TempDir;

// One line of the version matrix: which script to build and what a reader must find in the result.
// The column count and the compatible flag are checked on ReferenceDb directly, the remaining
// values through RdbWrapper.
struct FixtureCase {
  const char* script;
  const char* version;
  size_t blockColumns;
  bool compatible;
  size_t summaries;  // older files than 1.0.1 have none to read
};

class RdbFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// Takes one file through three stages: opening it directly, loading it into a wrapper, and saving
// it in its own format to be read again by the program and by a second wrapper.
TEST_P(RdbFixtureTest, WrapperReadsEveryVersion) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 program missing";
  const FixtureCase& c = GetParam();
  TempDir dir;
  const std::string path = rdbtest::buildFixture(dir, c.script);
  ASSERT_FALSE(path.empty());

  // The direct look at the file comes first and ends with closeDb, so the wrapper below opens a
  // file that this object no longer holds.
  ReferenceDb db(0);
  ASSERT_EQ(db.openDb(path, true, false, ""), 0);
  EXPECT_EQ(db.isCompatibleMode(), c.compatible);
  // The rdb_extra_columns case expects the same 35 columns as plain 1.4.0, so columns beyond the
  // known layout must not enter the binding.
  EXPECT_EQ(db.traceBlockBinding().getColumns().size(), c.blockColumns);
  db.closeDb();

  RdbWrapper wrapper(nullptr);
  // The root path and the 2 are handed in here and come back from the block below as its data root
  // and member index.
  ASSERT_TRUE(wrapper.initialiseFromRdbFile(path, true, "/var/opt/ostrelin/data/", 2));
  EXPECT_EQ(wrapper.getFormatVersion(), c.version);
  const RdbTraceBlockTbl blocks = wrapper.getTraceBlockTbl();
  // The size is asserted, not merely expected, because the lines below index into the list.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].DataBaseEntryId, 2u);  // the file lists 3 before 2
  EXPECT_EQ(blocks[0].CAN_CANextData, "1,2,5");
  EXPECT_EQ(blocks[0].CfgBackupFile, "cfg1.zip");
  EXPECT_EQ(blocks[0].getDataRootPath(), "/var/opt/ostrelin/data/");
  EXPECT_EQ(blocks[0].getMemberIndex(), 2);
  EXPECT_TRUE(blocks[0].getLssFlag());
  // Columns the file's version lacks read as defaults.
  EXPECT_EQ(blocks[0].MIIData, "n/a");
  const RdbEventTbl events = wrapper.getEventTbl();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].Type, EVENT_MARKER);
  EXPECT_EQ(events[1].TypeIndex, 7);
  EXPECT_EQ(wrapper.getTraceSummaryTbl().size(), c.summaries);

  // Saved in the file's own format, the copy opens in the sqlite3 program and reads back alike.
  const std::string copy = dir.file("copy.sqlite");
  // Passing the version that was read keeps an old file old: a 1.0.0 file must yield a copy with
  // 30 block columns, not 35.
  ASSERT_TRUE(wrapper.saveToRdbFile(copy, wrapper.getFormatVersion()));
  EXPECT_EQ(rdbtest::sqliteCli(copy, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(rdbtest::sqliteCli(copy, "SELECT Version FROM VersionTbl"), std::string(c.version) + "\n");
  EXPECT_EQ(rdbtest::sqliteCli(copy, "SELECT count(*) FROM pragma_table_info('TraceBlockTbl')"),
            std::to_string(c.blockColumns) + "\n");
  // Besides the rows this checks two details of the copy: the blocks lie in the sorted order 2, 3
  // of the wrapper's list, and the start times are stored as integers, not as texts.
  EXPECT_EQ(rdbtest::sqliteCli(copy, "SELECT DataBaseEntryId, FileName, typeof(DataStartTimeUTC) FROM TraceBlockTbl"),
            "2|block2.qdt|integer\n3|block3.qdt|integer\n");
  RdbWrapper again(nullptr);
  ASSERT_TRUE(again.initialiseFromRdbFile(copy, false, "", 0));
  EXPECT_EQ(again.getTraceBlockTbl().size(), 2u);
  EXPECT_EQ(again.getEventTbl()[1].Comment, "marker one");
}

// Test names come from the script, not from the version, because 1.4.0 occurs twice and gtest
// needs unique names made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Versions, RdbFixtureTest,
                         ::testing::Values(FixtureCase{"rdb_1_0_0", "1.0.0", 30, true, 0},
                                           FixtureCase{"rdb_1_0_5", "1.0.5", 31, true, 1},
                                           FixtureCase{"rdb_1_1_0", "1.1.0", 33, true, 1},
                                           FixtureCase{"rdb_1_2_0", "1.2.0", 34, true, 1},
                                           FixtureCase{"rdb_1_3_0", "1.3.0", 34, true, 1},
                                           FixtureCase{"rdb_1_4_0", "1.4.0", 35, false, 1},
                                           FixtureCase{"rdb_extra_columns", "1.4.0", 35, false, 1}),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.script); });

TEST(RdbHostileFixtureTest, TextsStayValues) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 program missing";
  TempDir dir;
  const std::string path = rdbtest::buildFixture(dir, "rdb_hostile");
  ASSERT_FALSE(path.empty());
  RdbWrapper wrapper(nullptr);
  ASSERT_TRUE(wrapper.initialiseFromRdbFile(path, false, "", 0));
  // The expected texts hold what could go wrong in SQL: a single quote ends a literal, while % and
  // _ are wildcards for LIKE. The dots and slashes look like path steps but must stay as they are.
  RdbTraceBlockTbl blocks = wrapper.getTraceBlockTbl();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].FilePath, "it's 100%_/../");
  EXPECT_EQ(blocks[0].FileName, "a'b%c_d..qdt");
  EXPECT_EQ(blocks[0].LoggerModuleName, "x'); DROP TABLE EventTbl; --");
  EXPECT_EQ(blocks[0].Comment, "O'Brien said \"..\" 50% _done_");

  const std::string copy = dir.file("copy.sqlite");
  ASSERT_TRUE(wrapper.saveToRdbFile(copy, wrapper.getFormatVersion()));
  EXPECT_EQ(rdbtest::sqliteCli(copy, "PRAGMA integrity_check"), "ok\n");
  // All three events still being there shows that the DROP TABLE text in a module name was stored
  // and not run.
  EXPECT_EQ(rdbtest::sqliteCli(copy, "SELECT count(*) FROM EventTbl"), "3\n");
  EXPECT_EQ(rdbtest::sqliteCli(copy, "SELECT Comment FROM EventTbl WHERE Type='MARKER'"),
            "'; DELETE FROM TraceBlockTbl; --\n");

  // Selecting by the stored texts finds exactly the one block, quotes and wildcards included.
  ReferenceDb db(0);
  ASSERT_EQ(db.openDb(copy, false, false, ""), 0);
  RdbTraceBlockTbl removed;
  // With the texts pasted into a statement the quote would break it, and with pattern matching %
  // and _ could hit other rows. Exactly block 2 has to be returned and removed.
  ASSERT_EQ(db.removeTraceBlock("it's 100%_/../", "a'b%c_d..qdt", removed), 0);
  EXPECT_EQ(removed[0].DataBaseEntryId, 2u);
  RdbTraceBlockTbl collected;
  // The folder is given without its closing slash this time and must still match. It collects the
  // one block that the previous call left, after which the table is empty.
  EXPECT_EQ(db.removeTraceBlockSetWithCycles("it's 100%_/..", {{0, 100}}, collected), 0);
  EXPECT_EQ(collected.size(), 1u);
  EXPECT_EQ(db.getNumberOfTraceBlocks(), 0);
}

TEST(RdbHostileFixtureTest, CraftedSchemaIsNotReplayed) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 program missing";
  TempDir dir;
  const std::string path = rdbtest::buildFixture(dir, "rdb_1_4_0");
  ASSERT_FALSE(path.empty());
  // ATTACH opens a database file under this name, so the existence of the file tells whether the
  // second statement was run.
  const std::string victim = dir.file("victim.sqlite");
  // A view whose schema text carries a second statement; only the first may ever run.
  rdbtest::sqliteCli(path, "PRAGMA writable_schema=ON; INSERT INTO sqlite_master VALUES('view','v','v',0,"
                           "'CREATE VIEW v AS SELECT 1; ATTACH ''" + victim + "'' AS x');");
  ReferenceDb db(0);
  // Refusing the file is as good as opening it without running the extra statement.
  if (db.openDb(path, true, false, "") == 0) {
    // Moving the database to memory is part of the check because the tables have to come into
    // being there a second time, a point at which schema text could be executed.
    EXPECT_EQ(db.moveDiskDbToMem(), 0);
    RdbTraceBlockTbl blocks;
    db.getTraceBlockTbl(blocks);
    db.closeDb();
  }
  EXPECT_FALSE(std::filesystem::exists(victim));
}

// Schema objects a crafted file may carry that would change rows behind the reader's back.
struct PlantedObject {
  const char* name;
  const char* sql;
};

// gtest prints a parameter through this operator when a test fails; without it the output would
// show only the raw bytes of the two pointers.
std::ostream& operator<<(std::ostream& os, const PlantedObject& o) { return os << o.name; }

// Plants one object per test into a newly built 1.4.0 database, which starts with 2 blocks and 3
// events. The tests then do ordinary work on the file and compare the row counts, since a trigger
// that fired would have changed them.
class RdbPlantedSchemaTest : public ::testing::TestWithParam<PlantedObject> {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test body from running, so the tests can
    // rely on path_ naming a database that holds the planted object.
    if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 program missing";
    path_ = rdbtest::buildFixture(dir_, "rdb_1_4_0");
    ASSERT_FALSE(path_.empty());
    // sqliteCli returns error messages together with normal output, so an empty answer proves that
    // the object was created without complaint.
    ASSERT_EQ(rdbtest::sqliteCli(path_, GetParam().sql), "");
  }
  // Counts through the sqlite3 program, independently of the classes under test. The result ends
  // with a newline, and the table name goes into the statement unquoted, so pass plain names only.
  std::string count(const char* table) {
    return rdbtest::sqliteCli(path_, std::string("SELECT count(*) FROM ") + table);
  }

  TempDir dir_;
  std::string path_;
};

TEST_P(RdbPlantedSchemaTest, OpenedFileRunsNothingOfItsSchema) {
  ReferenceDb db(0);
  ASSERT_EQ(db.openDb(path_, false, false, ""), 0);
  // Both an event and a block are inserted because the planted triggers hang on different tables.
  // With EventInsertEmptiesBlocks active, the event would delete the 2 blocks and the block
  // inserted after it would be alone, giving 1 instead of 3.
  RdbEvent event;
  event.Type = EVENT_MARKER;
  ASSERT_EQ(db.insert(event, true), 0);
  RdbTraceBlock block;
  ASSERT_EQ(db.insert(block, true), 0);
  RdbTraceBlockTbl blocks;
  EXPECT_EQ(db.getTraceBlockTbl(blocks), 3);
  RdbEventTbl events;
  EXPECT_EQ(db.getEventTbl(events), 4);
  db.closeDb();
  // Counting again after closeDb covers the file itself, in case a trigger took effect only there.
  EXPECT_EQ(count("TraceBlockTbl"), "3\n");
  EXPECT_EQ(count("EventTbl"), "4\n");
}

TEST_P(RdbPlantedSchemaTest, MemoryCopyLeavesTheObjectBehind) {
  ReferenceDb db(0);
  ASSERT_EQ(db.openDb(path_, false, false, ""), 0);
  ASSERT_EQ(db.moveDiskDbToMem(), 0);
  ASSERT_EQ(db.getMemoryState(), 2);
  RdbTraceBlockTbl blocks;
  EXPECT_EQ(db.getTraceBlockTbl(blocks), 2);
  RdbEvent event;
  // In two of the three cases an event insert is what would empty the block table, so the
  // unchanged 2 blocks after it show that the trigger did not come along into memory.
  event.Type = EVENT_MARKER;
  ASSERT_EQ(db.insert(event, true), 0);
  EXPECT_EQ(db.getTraceBlockTbl(blocks), 2);
  // Closing carries the memory copy back to the file. The event above was inserted only in memory,
  // so the count of 4 below also proves that the write-back took place.
  db.closeDb();
  // Written back, the file holds every row and no longer the planted object.
  EXPECT_EQ(count("TraceBlockTbl"), "2\n");
  EXPECT_EQ(count("EventTbl"), "4\n");
  EXPECT_EQ(rdbtest::sqliteCli(path_, "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger','view')"), "0\n");
  EXPECT_EQ(rdbtest::sqliteCli(path_, "PRAGMA integrity_check"), "ok\n");
}

// The wrapper reads into its own lists and writes the copy from them. The counts must be the
// original 2 and 3, both in memory and in the saved file.
TEST_P(RdbPlantedSchemaTest, WrapperReadsAndSavesTheRowsAsTheyAre) {
  RdbWrapper wrapper(nullptr);
  ASSERT_TRUE(wrapper.initialiseFromRdbFile(path_, false, "", 0));
  EXPECT_EQ(wrapper.getTraceBlockCount(), 2u);
  EXPECT_EQ(wrapper.getEventTbl().size(), 3u);
  const std::string copy = dir_.file("copy.sqlite");
  ASSERT_TRUE(wrapper.saveToRdbFile(copy, wrapper.getFormatVersion()));
  EXPECT_EQ(rdbtest::sqliteCli(copy, "SELECT count(*) FROM TraceBlockTbl"), "2\n");
  EXPECT_EQ(rdbtest::sqliteCli(copy, "SELECT count(*) FROM EventTbl"), "3\n");
}

// The third object is a chain: an event insert fires u, u inserts into the view v, and the INSTEAD
// OF trigger of v deletes the blocks. It catches handling that looks only at triggers on real
// tables.
INSTANTIATE_TEST_SUITE_P(
    Objects, RdbPlantedSchemaTest,
    ::testing::Values(
        PlantedObject{"EventInsertEmptiesBlocks",
                      "CREATE TRIGGER t AFTER INSERT ON EventTbl BEGIN DELETE FROM TraceBlockTbl; END;"},
        PlantedObject{"BlockInsertRewritesEvents",
                      "CREATE TRIGGER t BEFORE INSERT ON TraceBlockTbl BEGIN UPDATE EventTbl SET Type='INVALID'; "
                      "DELETE FROM EventTbl WHERE DataBaseEntryId > 1; END;"},
        PlantedObject{"ViewWithInsteadOfTrigger",
                      "CREATE VIEW v AS SELECT * FROM TraceBlockTbl; CREATE TRIGGER t INSTEAD OF INSERT ON v BEGIN "
                      "DELETE FROM TraceBlockTbl; END; CREATE TRIGGER u AFTER INSERT ON EventTbl BEGIN "
                      "INSERT INTO v(FileName) VALUES('x'); END;"}),
    [](const ::testing::TestParamInfo<PlantedObject>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace RdbFixtureTest

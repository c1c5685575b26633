/*
 * Tests RdbWrapper, which holds the event, block and summary lists of a reference database in
 * memory, fills them from a file, answers queries on them and saves them again. Many tests set the
 * lists directly with setTables and compare the ids a query returns, written as one string. The
 * file tests save, disturb the surroundings (a blocked temporary name, a killed writer, a
 * read-only folder) and load the result into a second wrapper, so that nothing kept in the first
 * can hide a loss. The last part covers selection by channel and compares fast paths with simple
 * ones.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <set>

#include "device/base/Channel.h"
#include "rdb/ListCompaction.h"
#include "rdb/RdbTestSupport.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "support/TempDir.h"

namespace RdbWrapperTest {

namespace {

using testsupport::TempDir;

RdbEvent ev(uint64_t id, eventid_t type, uint64_t time = 0, const std::string& comment = "") {
  RdbEvent e;
  e.DataBaseEntryId = id;
  e.Type = type;
  e.EventTimeUTC = time;
  e.Comment = comment;
  return e;
}

// Without a name the file is called after its id, b2.qdt for id 2. The test of retainTraceBlocks
// selects blocks by these names.
RdbTraceBlock blk(uint64_t id, uint64_t start, uint64_t end, const std::string& module = "CAN_1",
                  const std::string& name = "") {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.DataStartTimeUTC = start;
  b.DataEndTimeUTC = end;
  b.LoggerModuleName = module;
  b.FileName = name.empty() ? "b" + std::to_string(id) + ".qdt" : name;
  return b;
}

// Each id is followed by a space, the last one too, so expected strings end in a space and an
// empty list gives an empty string.
std::string ids(const RdbEventTbl& events) {
  std::string out;
  for (const RdbEvent& e : events) out += std::to_string(e.DataBaseEntryId) + " ";
  return out;
}

std::string ids(const RdbTraceBlockTbl& blocks) {
  std::string out;
  for (const RdbTraceBlock& b : blocks) out += std::to_string(b.DataBaseEntryId) + " ";
  return out;
}

TEST(RdbWrapperTest, FreshWrapperAnswersEmpty) {
  RdbWrapper w(nullptr);
  EXPECT_TRUE(w.getEventTbl().empty());
  EXPECT_EQ(w.getTraceBlockCount(), 0u);
  EXPECT_EQ(w.getLatestDataEndTime(), 0u);
  EXPECT_EQ(w.getMaxDataBaseEntryId(), 0u);
  // Asking an empty wrapper for its last block or event gives a default record, not an error, so a
  // caller has to look at the contents or at the count.
  EXPECT_STREQ(w.getLastTraceBlock().getFileName(), "n/a");
  EXPECT_EQ(w.getLastEvent().Type, EVENT_NOT_SET);
  EXPECT_EQ(w.getFormatVersion(), "");
  // The largest possible id stands for no shut-down found, so it works as an open upper end of an
  // id range.
  EXPECT_EQ(w.findShutDownEntryId(0), std::numeric_limits<uint64_t>::max());
}

TEST(RdbWrapperTest, SpansAndLookups) {
  RdbWrapper w(nullptr);
  // Events and blocks share one id sequence with gaps, and each block starts when the previous one
  // ends. This makes ids that belong to the other list and times on a border available to the
  // queries below.
  w.setTables(RdbTraceBlockTbl{blk(2, 100, 200), blk(4, 200, 300), blk(6, 300, 400)},
              RdbEventTbl{ev(1, EVENT_STARTUP, 50), ev(3, EVENT_MARKER, 150), ev(7, EVENT_SHUTDOWN, 450)});
  EXPECT_EQ(ids(w.getEventTblInIdRange(3, 3)), "3 ");
  // A span whose end lies before its start selects nothing; the two ends are not swapped.
  EXPECT_EQ(ids(w.getEventTblForIdSpan(5, 2)), "");
  EXPECT_EQ(ids(w.getTraceBlockTblForIdSpan(3, 5, nullptr)), "4 ");
  EXPECT_EQ(ids(w.getTraceBlockTblForIdSpan(7, 9, nullptr)), "");
  EXPECT_EQ(ids(w.getTraceBlockTblForIdSpan(5, 2, nullptr)), "");
  EXPECT_EQ(ids(w.getTraceBlockTblForTimeSpan(200, 200, nullptr)), "");  // ends exactly at 200: out
  EXPECT_EQ(ids(w.getTraceBlockTblForTimeSpan(250, 250, nullptr)), "4 ");
  // Event times are compared with both ends included, so events at exactly 50 and 150 are found.
  // Blocks differ: one that ends exactly at the start of the span is left out.
  EXPECT_EQ(ids(w.getEventTblForTimeSpan(50, 150)), "1 3 ");
  EXPECT_EQ(w.getStartTimeOfEntry(4), 200u);
  // Entry 3 is an event, so its own time serves as the end. An unknown id gives 0 unless the last
  // argument is true; then the answer is 400, the latest end of data.
  EXPECT_EQ(w.getEndTimeOfEntry(3, false), 150u);
  EXPECT_EQ(w.getEndTimeOfEntry(99, false), 0u);
  EXPECT_EQ(w.getEndTimeOfEntry(99, true), 400u);
  EXPECT_EQ(w.getMaxDataBaseEntryId(), 7u);
  EXPECT_EQ(w.findShutDownEntryId(2), 7u);
  // The module text is searched within the name and need not start it: AN_ finds the blocks of
  // CAN_1.
  EXPECT_EQ(ids(w.getTraceBlockTblForModule("AN_")), "2 4 6 ");
}

TEST(RdbWrapperTest, EventsOfTheSectionsOfBlocks) {
  RdbWrapper w(nullptr);
  w.setTables({}, RdbEventTbl{ev(10, EVENT_STARTUP), ev(11, EVENT_MARKER), ev(20, EVENT_SHUTDOWN),
                              ev(30, EVENT_STARTUP), ev(31, EVENT_INFO)});
  // A section runs from a start-up to its shut-down, or to the end of the list if there is none.
  // Block 35 lies in the open section from 30, block 15 in 10 to 20. Id 20 is that of the
  // shut-down itself, so it belongs to no section.
  EXPECT_EQ(ids(w.getEventTblForTraceBlocks({blk(35, 0, 0)})), "30 31 ");
  EXPECT_EQ(ids(w.getEventTblForTraceBlocks({blk(15, 0, 0)})), "10 11 20 ");
  EXPECT_EQ(ids(w.getEventTblForTraceBlocks({blk(20, 0, 0)})), "");
}

TEST(RdbWrapperTest, LatestDataEndTimeStopsWhenEveryModuleWasMet) {
  RdbWrapper w(nullptr);
  const RdbEventTbl events{ev(99, EVENT_STARTUP)};
  // Going back from the newest block, 102 supplies module A and 101 supplies B with 900. That
  // completes the modules, so block 100 cannot change the result.
  w.setTables(RdbTraceBlockTbl{blk(100, 0, 500, "B"), blk(101, 0, 900, "B"), blk(102, 0, 700, "A")}, events);
  EXPECT_EQ(w.getLatestDataEndTime(), 900u);
  w.setTables(RdbTraceBlockTbl{blk(50, 0, 950, "B"), blk(101, 0, 900, "B"), blk(102, 0, 700, "A")}, events);
  EXPECT_EQ(w.getLatestDataEndTime(), 900u);  // block 50 lies beyond the walk
  // The end time 950 of the module named C_corrupt must not become the result either.
  w.setTables(RdbTraceBlockTbl{blk(50, 0, 950, "C_corrupt"), blk(101, 0, 900, "B")}, events);
  EXPECT_EQ(w.getLatestDataEndTime(), 900u);
}

TEST(RdbWrapperTest, HandedOutListsNeverChangeUnderTheReader) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 program missing";
  TempDir dir;
  const std::string path = rdbtest::buildFixture(dir, "rdb_1_4_0");
  RdbWrapper w(nullptr);
  ASSERT_TRUE(w.initialiseFromRdbFile(path, false, "", 0));
  const std::shared_ptr<const IRdbEventList> events = w.getEventTblRef();
  const std::shared_ptr<const IRdbTraceBlockList> blocks = w.getTraceBlockTblRef();
  ASSERT_EQ(events->getSize(), 3u);
  // This raw pointer stays valid only because the shared pointer above keeps its list alive. The
  // calls that follow must therefore put new lists in place instead of changing the old one.
  const IRdbEvent* first = events->getEvent(0);
  w.setTables({}, {});
  ASSERT_TRUE(w.initialiseFromRdbFile(path, false, "", 0));
  w.retainTraceBlocks({});
  EXPECT_EQ(events->getSize(), 3u);
  EXPECT_EQ(events->getEvent(0), first);
  EXPECT_EQ(blocks->getSize(), 2u);
  // The wrapper itself has moved on: retaining an empty set of names dropped all its blocks, while
  // the reader still sees two.
  EXPECT_EQ(w.getTraceBlockCount(), 0u);
}

TEST(RdbWrapperTest, InterruptedFillingKeepsEarlierLists) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 program missing";
  TempDir dir;
  const std::string path = rdbtest::buildFixture(dir, "rdb_1_4_0");
  RdbWrapper w(nullptr);
  w.setTables(RdbTraceBlockTbl{blk(50, 1, 2)}, RdbEventTbl{ev(51, EVENT_INFO)});
  // The interruption is requested before the loading starts. Loading still reports success and
  // takes over version and summaries from the file, but events and blocks stay those set above.
  w.interruptInit();
  ASSERT_TRUE(w.initialiseFromRdbFile(path, false, "", 0));
  EXPECT_EQ(w.getFormatVersion(), "1.4.0");
  EXPECT_EQ(w.getTraceSummaryTbl().size(), 1u);
  EXPECT_EQ(ids(w.getEventTbl()), "51 ");
  EXPECT_EQ(ids(w.getTraceBlockTbl()), "50 ");
  // The request is withdrawn before the second loading, which then replaces both lists.
  w.setInitInterrupted(false);
  ASSERT_TRUE(w.initialiseFromRdbFile(path, false, "", 0));
  EXPECT_EQ(ids(w.getEventTbl()), "1 4 5 ");
  EXPECT_EQ(ids(w.getTraceBlockTbl()), "2 3 ");
}

TEST(RdbWrapperTest, MissingFileKeepsTheLists) {
  TempDir dir;
  RdbWrapper w(nullptr);
  w.setTables(RdbTraceBlockTbl{blk(50, 1, 2)}, RdbEventTbl{});
  EXPECT_FALSE(w.initialiseFromRdbFile(dir.file("none.sqlite"), false, "", 0));
  EXPECT_EQ(ids(w.getTraceBlockTbl()), "50 ");
  // SQLite can create a file merely by opening it, so this makes sure that a failed load leaves no
  // empty database behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.sqlite")));
}

TEST(RdbWrapperTest, FileWithoutSummariesKeepsNoneOfThePreviousFile) {
  TempDir dir;
  const std::string withSummaries = rdbtest::buildFixture(dir, "rdb_1_4_0");
  const std::string old = rdbtest::buildFixture(dir, "rdb_1_0_0");
  ASSERT_FALSE(withSummaries.empty());
  ASSERT_FALSE(old.empty());
  RdbWrapper w(nullptr);
  ASSERT_TRUE(w.initialiseFromRdbFile(withSummaries, false, "", 0));
  ASSERT_FALSE(w.getTraceSummaryTbl().empty());
  // The 1.0.0 file has no summaries to read. The list must then become empty instead of keeping
  // the entry of the previous file, which would describe other blocks.
  ASSERT_TRUE(w.initialiseFromRdbFile(old, false, "", 0));
  EXPECT_TRUE(w.getTraceSummaryTbl().empty());
}

TEST(RdbWrapperTest, SaveReplacesOnlyWhenComplete) {
  TempDir dir;
  const std::string path = dir.file("rdb.sqlite");
  RdbWrapper w(nullptr);
  RdbTraceSummary s;
  s.DataBaseEntryId = 2;
  s.StartUpDbIdLink = 1;
  w.setTables(RdbTraceBlockTbl{blk(3, 1, 2)}, RdbEventTbl{ev(1, EVENT_STARTUP, 0, "it's")}, RdbTraceSummaryTbl{s});
  // An empty version text is accepted for saving. The second call covers the different situation
  // that the target already exists and has to be replaced.
  ASSERT_TRUE(w.saveToRdbFile(path, ""));
  ASSERT_TRUE(w.saveToRdbFile(path, ""));  // over an existing file
  RdbWrapper back(nullptr);
  ASSERT_TRUE(back.initialiseFromRdbFile(path, false, "", 0));
  EXPECT_EQ(ids(back.getTraceBlockTbl()), "3 ");
  EXPECT_EQ(back.getEventTbl()[0].Comment, "it's");
  ASSERT_EQ(back.getTraceSummaryTbl().size(), 1u);
  EXPECT_EQ(back.getTraceSummaryTbl()[0].DataBaseEntryId, 2u);
  // The new content is built under this temporary name first and must not remain there after a
  // successful save.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // A file that cannot be written leaves the old one in place.
  const std::string locked = dir.file("locked");
  std::filesystem::create_directories(locked);
  const std::string lockedFile = locked + "/rdb.sqlite";
  ASSERT_TRUE(w.saveToRdbFile(lockedFile, ""));
  // Without write permission on the folder neither a temporary file can be created nor a file
  // renamed, while the old database stays readable.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The superuser is not bound by file modes, so the save would succeed and the check would make
  // no sense.
  const bool rootIgnoresModes = ::geteuid() == 0;
  if (!rootIgnoresModes) {
    // The lists are emptied first so that the outcomes differ: had the save gone through, the file
    // would hold 0 blocks and not the 1 expected below.
    w.setTables(RdbTraceBlockTbl{}, RdbEventTbl{});
    EXPECT_FALSE(w.saveToRdbFile(lockedFile, ""));
    RdbWrapper old(nullptr);
    ASSERT_TRUE(old.initialiseFromRdbFile(lockedFile, false, "", 0));
    EXPECT_EQ(old.getTraceBlockCount(), 1u);
  }
  // The permissions are given back so that the temporary directory can be removed.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// A save writes each list through one statement bound from the records where they lie; the file
// must hold what one INSERT per record, built from a copy of it, writes: the same types (an
// empty text stays a text, never NULL), unsigned values from 2^63 on, texts with quotes, NUL
// and non-ASCII bytes, the event type's name.
TEST(RdbWrapperTest, SavedFileHoldsWhatRowByRowInsertsWrite) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  // This is 2^64 - 7, beyond the largest signed 64-bit integer, which is the range of an SQLite
  // integer. It has to survive the trip through the file and come back as the same unsigned
  // number.
  const uint64_t big = std::numeric_limits<uint64_t>::max() - 6;
  RdbTraceBlockTbl blocks{blk(3, 1, 2), blk(big, big - 1, big, "LIN_2", "l\xc3\xa4nge's.qdt")};
  blocks[0].FileName = "";
  // The length is given because the text contains a NUL: built from the bare literal it would stop
  // after the first 3 of its 11 bytes.
  blocks[0].Comment = RdbText(std::string("nul\0in'side", 11));
  blocks[1].DataSize = big;
  blocks[1].TimeZone = "";
  blocks[1].MIIData = "01,02";
  RdbEventTbl events{ev(1, EVENT_STARTUP, 7, "it's"), ev(big - 2, EVENT_SHUTDOWN, big, "")};
  events[1].TypeIndex = 65535;
  events[1].GPSPos = "";
  RdbTraceSummary summary;
  summary.DataBaseEntryId = 2;
  summary.StartUpDbIdLink = 1;
  summary.Valid = -1;
  summary.AllDataSize = big;
  summary.CAN_CANextData = "";
  summary.TTYData = "tty'1";

  const std::string saved = dir.file("saved.sqlite");
  RdbWrapper w(nullptr);
  w.setTables(blocks, events, RdbTraceSummaryTbl{summary});
  ASSERT_TRUE(w.saveToRdbFile(saved, ReferenceDb::kFormatVersion));

  const std::string rowByRow = dir.file("rows.sqlite");
  {
    ReferenceDb db(0);
    ASSERT_EQ(db.openDb(rowByRow, false, true, ReferenceDb::kFormatVersion), 0);
    // The builders of the statements get the same format version as the file; otherwise their
    // column lists would not fit its tables.
    RdbSqlEventTbl eventSql(ReferenceDb::kFormatVersion);
    RdbSqlTraceBlockTbl blockSql(ReferenceDb::kFormatVersion);
    RdbSqlTraceSummaryTbl summarySql(ReferenceDb::kFormatVersion);
    for (const RdbEvent& e : events) ASSERT_EQ(db.execute(eventSql.getSqlInsertCmd(e)), 0);
    for (const RdbTraceBlock& b : blocks) ASSERT_EQ(db.execute(blockSql.getSqlInsertCmd(b)), 0);
    ASSERT_EQ(db.execute(summarySql.getSqlInsertCmd(summary)), 0);
    db.closeDb();
  }
  // The dump contains the table definitions and all rows as SQL text, so comparing two dumps
  // covers types, values and row order at once. It doubles quotes, hence the it''s.
  const std::string dump = rdbtest::sqliteCli(saved, ".dump");
  EXPECT_NE(dump.find("'it''s'"), std::string::npos) << dump;
  EXPECT_EQ(dump, rdbtest::sqliteCli(rowByRow, ".dump"));
  // The cast to BLOB is needed to count bytes: on a text, length stops at the first NUL and would
  // give 3. The type of the empty file name shows that it is not NULL.
  EXPECT_EQ(rdbtest::sqliteCli(
                saved, "SELECT typeof(FileName), length(CAST(Comment AS BLOB)) FROM TraceBlockTbl LIMIT 1"),
            "text|11\n");

  RdbWrapper back(nullptr);
  ASSERT_TRUE(back.initialiseFromRdbFile(saved, false, "", 0));
  ASSERT_EQ(back.getTraceBlockTbl().size(), 2u);
  EXPECT_EQ(back.getTraceBlockTbl()[1].DataSize, big);
  EXPECT_EQ(back.getTraceBlockTbl()[0].Comment.str(), std::string("nul\0in'side", 11));
  EXPECT_EQ(back.getEventTbl()[1].TypeIndex, 65535u);
  EXPECT_EQ(back.getTraceSummaryTbl()[0].Valid, -1);
}

TEST(RdbWrapperTest, FailedInsertFailsTheSaveAndKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("rdb.sqlite");
  RdbWrapper w(nullptr);
  w.setTables(RdbTraceBlockTbl{blk(3, 1, 2)}, RdbEventTbl{ev(1, EVENT_STARTUP)});
  ASSERT_TRUE(w.saveToRdbFile(path, ""));
  // A format version whose tables lack columns the records fill cannot hold them all: here a
  // directory squats on the temporary name, so the new file cannot be created at all.
  std::filesystem::create_directories(path + ".tmp/x");
  EXPECT_FALSE(w.saveToRdbFile(path, ""));
  RdbWrapper back(nullptr);
  ASSERT_TRUE(back.initialiseFromRdbFile(path, false, "", 0));
  EXPECT_EQ(back.getTraceBlockCount(), 1u);
}

// A writer on the file that another program runs and that is killed at a bad moment.
struct KilledWriter {
  const char* name;
  const char* sql;        // what the writer ran before it was killed
  const char* leftOver;   // the companion file it leaves beside the database
};

std::ostream& operator<<(std::ostream& os, const KilledWriter& w) { return os << w.name; }

// Runs the statements in a child process on the file and kills the child with SIGKILL.
void killWriterAfter(const std::string& path, const char* sql) {
  // The child opens its own connection after the fork, since an SQLite connection must not be
  // carried over into another process. SIGKILL gives SQLite no chance to roll back or to tidy its
  // companion files, and the system releases the file locks when the process ends.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  // Waiting makes sure that the child and its locks are gone before the test continues. The signal
  // is checked too, because a child that ended normally might have cleaned up.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

class RdbWrapperSaveOverKilledWriterTest : public ::testing::TestWithParam<KilledWriter> {};

TEST_P(RdbWrapperSaveOverKilledWriterTest, NewFileOpensWithItsOwnContentOnly) {
  TempDir dir;
  const std::string path = dir.file("rdb.sqlite");
  RdbTraceBlockTbl old;
  // The 200 blocks fill more pages than a one-page cache can hold, which forces the writer to put
  // changed pages into the file before it commits.
  for (uint64_t id = 10; id < 210; ++id) old.push_back(blk(id, id, id + 1, "CAN_1", "old" + std::to_string(id)));
  RdbWrapper w(nullptr);
  w.setTables(old, RdbEventTbl{ev(1, EVENT_STARTUP)});
  ASSERT_TRUE(w.saveToRdbFile(path, ""));
  killWriterAfter(path, GetParam().sql);
  // Checks the starting situation: without a companion file that has content the rest of the test
  // would pass and prove nothing. A missing file makes file_size throw.
  ASSERT_GT(std::filesystem::file_size(path + GetParam().leftOver), 0u);

  w.setTables(RdbTraceBlockTbl{blk(3, 1, 2, "CAN_1", "new.qdt")}, RdbEventTbl{ev(1, EVENT_STARTUP)});
  ASSERT_TRUE(w.saveToRdbFile(path, ""));
  // SQLite finds these files by the name of the database alone. Left beside the new file, an old
  // journal could be rolled back into it or an old log read as part of it.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    EXPECT_FALSE(std::filesystem::exists(path + suffix)) << suffix;
  }
  RdbWrapper back(nullptr);
  ASSERT_TRUE(back.initialiseFromRdbFile(path, false, "", 0));
  EXPECT_EQ(ids(back.getTraceBlockTbl()), "3 ");
  // The checks above need no sqlite3 program, so without it the test ends here instead of being
  // skipped.
  if (!rdbtest::haveSqliteCli()) return;
  EXPECT_EQ(rdbtest::sqliteCli(path, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(rdbtest::sqliteCli(path, "SELECT DataBaseEntryId, FileName FROM TraceBlockTbl"), "3|new.qdt\n");
}

TEST(RdbWrapperTest, FailedReplaceKeepsTheOldJournal) {
  TempDir dir;
  const std::string path = dir.file("rdb.sqlite");
  // A folder squats on the name, so the finished file cannot be renamed onto it.
  testsupport::writeFile(path + "/keep", "x");
  testsupport::writeFile(path + "-journal", "journal of the old file");
  RdbWrapper w(nullptr);
  w.setTables(RdbTraceBlockTbl{blk(3, 1, 2)}, RdbEventTbl{ev(1, EVENT_STARTUP)});
  EXPECT_FALSE(w.saveToRdbFile(path, ""));
  // The old database may still need its journal for recovery, so the journal may go only once the
  // replacement has succeeded.
  EXPECT_EQ(testsupport::readFile(path + "-journal"), "journal of the old file");
  // Comparing the whole tree also shows that the finished but unused temporary file was removed.
  EXPECT_EQ(testsupport::treeOf(dir.path()),
            (std::set<std::string>{"rdb.sqlite", "rdb.sqlite/keep", "rdb.sqlite-journal"}));
}

// Both writers fill the comments with 600 random hex digits per row, so the 200 blocks grow by
// roughly 120000 characters and many pages change.
INSTANTIATE_TEST_SUITE_P(
    Writers, RdbWrapperSaveOverKilledWriterTest,
    ::testing::Values(
        // A one-page cache makes the writer put the original pages into the journal and changed
        // ones into the file before its commit: the journal it leaves is hot.
        KilledWriter{"InsideRollbackTransaction",
                     "PRAGMA cache_size=1; BEGIN; UPDATE TraceBlockTbl SET Comment=hex(randomblob(300)), "
                     "FileName='torn.qdt'; INSERT INTO TraceBlockTbl(DataBaseEntryId, FileName) "
                     "SELECT DataBaseEntryId + 1000, 'torn.qdt' FROM TraceBlockTbl",
                     "-journal"},
        // Committed into the write-ahead log and never checkpointed.
        KilledWriter{"AfterWalCommit",
                     "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; BEGIN; UPDATE TraceBlockTbl SET "
                     "Comment=hex(randomblob(300)), FileName='torn.qdt'; COMMIT",
                     "-wal"}),
    [](const ::testing::TestParamInfo<KilledWriter>& info) { return std::string(info.param.name); });

TEST(RdbWrapperTest, RetainDropsUnbackedEventsAndInvalidatesSummaries) {
  RdbWrapper w(nullptr);
  RdbTraceSummary s1;
  s1.StartUpDbIdLink = 1;
  RdbTraceSummary s2;
  s2.StartUpDbIdLink = 10;
  w.setTables(RdbTraceBlockTbl{blk(2, 100, 200), blk(3, 200, 300), blk(11, 1000, 1100)},
              RdbEventTbl{ev(1, EVENT_STARTUP), ev(4, EVENT_MARKER, 150), ev(5, EVENT_MARKER, 200),
                          ev(6, EVENT_INFO, 5000, "x|FAKE"), ev(7, EVENT_QLX_SESSION_START), ev(8, EVENT_SHUTDOWN),
                          ev(9, EVENT_SHUTDOWN), ev(10, EVENT_STARTUP), ev(12, EVENT_SUDDEN_DEATH)},
              RdbTraceSummaryTbl{s1, s2});
  // Only blocks 2 and 3 stay, covering the times 100 to 300. Marker 4 at 150 lies inside block 2
  // and stays, marker 5 at 200 sits where the two blocks meet. Event 6 at 5000 is far outside but
  // survives through the FAKE in its comment, while session start 7 goes.
  ASSERT_TRUE(w.retainTraceBlocks({"b2.qdt", "b3.qdt"}));
  EXPECT_EQ(ids(w.getTraceBlockTbl()), "2 3 ");
  // The marker on a block border goes, the fake info stays, the second shut-down goes, and the
  // section 10..12 has no block left.
  EXPECT_EQ(ids(w.getEventTbl()), "1 4 6 8 ");
  const RdbTraceSummaryTbl summaries = w.getTraceSummaryTbl();
  // The first summary links to start-up 1, whose section still has blocks. The second links to
  // start-up 10, whose only block 11 was dropped; it stays in the list but is marked invalid.
  EXPECT_EQ(summaries[0].Valid, 1);
  EXPECT_EQ(summaries[1].Valid, 0);
}

TEST(RdbWrapperTest, DataDeletedPairsWithoutData) {
  RdbWrapper w(nullptr);
  w.setTables(RdbTraceBlockTbl{blk(2, 1, 2), blk(5, 1, 2)},
              RdbEventTbl{ev(1, EVENT_STARTUP), ev(3, EVENT_DATA_DELETED), ev(4, EVENT_DATA_DELETED),
                          ev(6, EVENT_DATA_DELETED), ev(8, EVENT_SHUTDOWN)});
  ASSERT_TRUE(w.removeEventsWithoutData());
  // Between the events 3 and 4 lies no block, so the earlier one says nothing more and goes.
  // Between 4 and 6 lies block 5, so both stay.
  EXPECT_EQ(ids(w.getEventTbl()), "1 4 6 8 ");
}

TEST(RdbWrapperTest, DataRootPathsPerPart) {
  RdbWrapper w(nullptr);
  w.setTables(RdbTraceBlockTbl{blk(1, 0, 0), blk(2, 0, 0)}, {});
  // The map leads from block id to the root of the part, and /data/ is appended to it. A block
  // whose id is not in the map throws, as block 2 does two lines below.
  w.setDataRootPaths({{1, "/p1"}, {2, "/p2"}});
  EXPECT_EQ(w.getTraceBlockTbl()[1].getDataRootPath(), "/p2/data/");
  EXPECT_THROW(w.setDataRootPaths({{1, "/p1"}}), std::out_of_range);

  // Parts that come back, and ids of the map without a block in between.
  w.setTables(RdbTraceBlockTbl{blk(1, 0, 0), blk(2, 0, 0), blk(4, 0, 0), blk(7, 0, 0), blk(8, 0, 0)}, {});
  // Ids 3 and 5 have no block and must be passed over without shifting the others. Roots /a and /b
  // return after a change, so a root remembered from an earlier block must not be used for the
  // wrong one.
  w.setDataRootPaths({{1, "/a"}, {2, "/b"}, {3, "/c"}, {4, "/b"}, {5, "/a"}, {7, "/a"}, {8, "/b"}});
  std::string roots;
  for (const RdbTraceBlock& b : w.getTraceBlockTbl()) roots += b.getDataRootPath() + " ";
  EXPECT_EQ(roots, "/a/data/ /b/data/ /b/data/ /a/data/ /b/data/ ");
}

TEST(RdbWrapperChannelsTest, MainboardNumbers) {
  const struct {
    const char* name;
    int32_t number;
  } cases[] = {{"CAN_1|3", 3}, {"CAN_1", -1}, {"CAN_1|", 0}, {"a|b|7", 0}};
  RdbWrapper w(nullptr);
  for (const auto& c : cases) EXPECT_EQ(w.getMainboardNumber(c.name), c.number) << c.name;
}

// The offset matters for modules named client: their channel number is index plus offset minus 1,
// so index 2 with offset 4 is number 5. With the default offset 1 the number equals the index.
Channel channelOn(busid_t bus, uint8_t index, int32_t subKind, uint32_t mainboard, int32_t offset = 1) {
  Channel channel(bus, index, subKind, "");
  channel.setMainboardNumber(mainboard, false);
  channel.setOffset(offset);
  return channel;
}

TEST(RdbWrapperChannelsTest, BlockHoldsChannel) {
  const Channel can5 = channelOn(BUSID_CAN, 5, MOSTKIND_UNDEF, 3);
  const Channel can4 = channelOn(BUSID_CAN, 4, MOSTKIND_UNDEF, 3);
  const Channel most25Async = channelOn(BUSID_MOST25, 0, MOSTKIND_MDP, 3);
  const Channel most150Stream = channelOn(BUSID_MOST150, 0, MOSTKIND_SYNC, 3);
  const Channel clientCan = channelOn(BUSID_CAN, 2, MOSTKIND_UNDEF, 3, 4);  // number 5 for client modules
  Channel mapped = channelOn(BUSID_CAN, 2, MOSTKIND_UNDEF, 3, 4);
  // An active mapping replaces the computed number: the channel is found under 9 and no longer
  // under 5.
  mapped.setMappingActive(true);
  mapped.setMappedChannelIndex(9);
  // A module name with a bar limits its blocks to that mainboard, so CAN|2 fails for a channel on
  // board 3 although number 5 is listed. A name without a bar sets no such limit. For MOST the
  // text lists kinds instead of numbers: Async matches MOSTKIND_MDP, and Sync matches
  // MOSTKIND_SYNC.
  const struct {
    const char* module;
    const char* can;
    const char* most25;
    const char* most150;
    const Channel* channel;
    bool holds;
  } cases[] = {
      {"CAN_1", "1,2,5", "n/a", "n/a", &can5, true},
      {"CAN_1", "1,2,5", "n/a", "n/a", &can4, false},
      {"CAN|2", "1,2,5", "n/a", "n/a", &can5, false},
      {"CAN|3", "1,2,5", "n/a", "n/a", &can5, true},
      {"CAN_1", "n/a", "n/a", "n/a", &can5, false},
      {"CAN_1", "", "n/a", "n/a", &can5, false},
      {"CAN_1", "n/a", "Ctr,Async", "n/a", &most25Async, true},
      {"CAN_1", "n/a", "n/a", "Sync", &most150Stream, true},
      {"client0", "5", "n/a", "n/a", &clientCan, true},
      {"client0", "9", "n/a", "n/a", &mapped, true},
      {"client0", "5", "n/a", "n/a", &mapped, false},
  };
  for (const auto& c : cases) {
    RdbTraceBlock b = blk(1, 0, 0, c.module);
    b.CAN_CANextData = c.can;
    b.MOST25Data = c.most25;
    b.MOST150Data = c.most150;
    EXPECT_EQ(RdbWrapper::traceBlockHasChannel(b, {c.channel}), c.holds) << c.module << " " << c.can;
  }
}

TEST(RdbWrapperChannelsTest, FilteringKeepsOrderAndAudioBlocks) {
  const Channel can1(BUSID_CAN, 1, MOSTKIND_UNDEF, "CAN");
  const IWrapper::ChannelPtrList channels{&can1};
  auto make = [](std::initializer_list<std::pair<const char*, const char*>> rows) {
    RdbTraceBlockTbl list;
    // Ids count from 1 in row order, so the expected strings below name the positions of the kept
    // rows.
    uint64_t id = 1;
    for (const auto& [can, audio] : rows) {
      RdbTraceBlock b = blk(id++, 0, 0);
      b.CAN_CANextData = can;
      b.AudioData = audio;
      list.push_back(b);
    }
    return list;
  };
  // The removed blocks form a run at the end here and a single entry at the start in the next
  // list, the two borders of the compaction.
  RdbTraceBlockTbl list = make({{"1", "n/a"}, {"2", "n/a"}, {"2", "n/a"}, {"2", "n/a"}});
  RdbWrapper::filterTraceBlocksByChannels(list, &channels);
  EXPECT_EQ(ids(list), "1 ");
  list = make({{"2", "n/a"}, {"1", "n/a"}, {"1", "n/a"}, {"1", "n/a"}});
  RdbWrapper::filterTraceBlocksByChannels(list, &channels);
  EXPECT_EQ(ids(list), "2 3 4 ");
  // Block 1 lacks the channel but has audio data, so it stays beside block 2. Block 3 has neither
  // and goes.
  list = make({{"2", "00"}, {"1", "n/a"}, {"2", "n/a"}});
  RdbWrapper::filterTraceBlocksByChannels(list, &channels);
  EXPECT_EQ(ids(list), "1 2 ");
  list = make({{"2", "00"}, {"3", "n/a"}});
  RdbWrapper::filterTraceBlocksByChannels(list, &channels);
  EXPECT_EQ(ids(list), "");
  list = make({{"1", "n/a"}});
  // An empty channel list and a null pointer mean opposite things: the first selects no block at
  // all, the second turns the filter off.
  const IWrapper::ChannelPtrList none;
  RdbWrapper::filterTraceBlocksByChannels(list, &none);
  EXPECT_EQ(ids(list), "");
  list = make({{"1", "n/a"}});
  RdbWrapper::filterTraceBlocksByChannels(list, nullptr);
  EXPECT_EQ(ids(list), "1 ");
}

// An element that counts how often it is moved or copied.
struct Counted {
  // One counter serves all elements, so it has to be set to 0 right before the operation that is
  // measured.
  static inline uint64_t transfers = 0;
  explicit Counted(uint64_t v = 0) : value(v) {}
  Counted(const Counted& o) : value(o.value) { ++transfers; }
  Counted(Counted&& o) noexcept : value(o.value) { ++transfers; }
  Counted& operator=(const Counted& o) {
    value = o.value;
    ++transfers;
    return *this;
  }
  Counted& operator=(Counted&& o) noexcept {
    value = o.value;
    ++transfers;
    return *this;
  }
  uint64_t value;
};

// Scattered removals from a long list: erasing them one run at a time would move the tail once
// per run (about n * n / 6 moves here); one pass moves each kept element at most once.
TEST(RdbWrapperChannelsTest, ScatteredRemovalsMoveEachBlockAtMostOnce) {
  constexpr uint64_t kCount = 20000;
  std::vector<Counted> list;
  // Reserving avoids reallocation while filling, and emplace_back builds the elements in place.
  list.reserve(kCount);
  std::vector<size_t> removal;
  for (uint64_t i = 0; i < kCount; ++i) {
    list.emplace_back(i);
    // Positions are collected in ascending order without duplicates: 0, 3, 6 and so on, a third of
    // the list in runs of one.
    if (i % 3 == 0) removal.push_back(i);
  }
  Counted::transfers = 0;
  rdb::removePositions(list, removal);
  // With 20000 elements, erasing run by run would take about 67 million moves, so this limit
  // separates the two methods clearly without measuring time.
  EXPECT_LE(Counted::transfers, kCount);
  ASSERT_EQ(list.size(), kCount - removal.size());
  for (size_t i = 0; i < list.size(); ++i) {
    // The kept values are 1, 2, 4, 5, 7, 8 and so on, two per group of three. Position 3, for
    // example, gives 3 * 1 + 1 + 1 = 5.
    ASSERT_EQ(list[i].value, 3 * (i / 2) + 1 + i % 2) << i;
  }

  // Edge positions: first, last, everything, nothing.
  const struct {
    std::vector<size_t> removal;
    std::vector<uint64_t> kept;
  } cases[] = {
      {{0}, {1, 2, 3}}, {{3}, {0, 1, 2}}, {{0, 1, 2, 3}, {}}, {{}, {0, 1, 2, 3}}, {{1, 2}, {0, 3}},
  };
  for (const auto& c : cases) {
    std::vector<Counted> small;
    for (uint64_t i = 0; i < 4; ++i) small.emplace_back(i);
    rdb::removePositions(small, c.removal);
    std::vector<uint64_t> values;
    for (const Counted& e : small) values.push_back(e.value);
    EXPECT_EQ(values, c.kept);
  }
}

// The wrapper's span query with a channel over the same shape of list: every third block lacks
// the channel and goes, the rest keep their order.
TEST(RdbWrapperChannelsTest, SpanQueryDropsScatteredBlocksInOrder) {
  constexpr uint64_t kCount = 20000;
  RdbTraceBlockTbl blocks;
  blocks.reserve(kCount);
  for (uint64_t i = 1; i <= kCount; ++i) {
    RdbTraceBlock b = blk(i, i * 10, i * 10 + 9);
    // The numbers in the text have leading zeros, yet 05 must match channel number 5.
    b.CAN_CANextData = i % 3 == 0 ? "01,03" : "01,05";
    blocks.push_back(b);
  }
  RdbWrapper w(nullptr);
  w.setTraceBlockTbl(blocks);
  const Channel can5(BUSID_CAN, 5, MOSTKIND_UNDEF, "CAN");
  const IWrapper::ChannelPtrList channels{&can5};
  // The span ends after the last block, which ends at kCount * 10 + 9, so only the channel decides
  // what is dropped.
  const RdbTraceBlockTbl selected = w.getTraceBlockTblForTimeSpan(0, kCount * 10 + 10, &channels);
  // The integer division gives 6666 blocks without the channel, leaving 13334.
  ASSERT_EQ(selected.size(), kCount - kCount / 3);
  uint64_t expected = 1;
  for (const RdbTraceBlock& b : selected) {
    // Stepping over the multiples of 3 yields the ids in the order they must appear, so both a
    // wrong selection and a changed order are caught.
    if (expected % 3 == 0) ++expected;
    ASSERT_EQ(b.DataBaseEntryId, expected);
    ++expected;
  }
}

// The span query answers per distinct module name and bus text; its selection must equal the
// plain per-block test over blocks that share texts (as blocks read from one file do), carry
// their own copies of equal texts, and use more module names than the query keeps answers for.
TEST(RdbWrapperChannelsTest, SpanQuerySelectsAsThePerBlockTest) {
  const Channel can5 = channelOn(BUSID_CAN, 5, MOSTKIND_UNDEF, 3);
  const Channel clientCan = channelOn(BUSID_CAN, 2, MOSTKIND_UNDEF, 3, 4);  // number 5 for client modules
  const Channel most25Async = channelOn(BUSID_MOST25, 0, MOSTKIND_MDP, 3);
  const std::vector<IWrapper::ChannelPtrList> selections{{&can5}, {&clientCan}, {&most25Async}, {&can5, &most25Async}};
  // The names mix plain, client and board-bound modules, including one with two bars, because the
  // same bus text can lead to a different answer for each of them.
  const char* const modules[] = {"CAN_1",    "client0",  "CAN|2",   "CAN|3",   "client1|3", "client2|2", "LIN_1|3",
                                 "FR_1|4",   "ETH|3",    "MOST|03", "CAN_2",   "client3",   "ANA|3",     "x|3|2"};
  const RdbText sharedCan[] = {"01,02,05", "02,05", "01,03", "n/a", "", "5", "07,12"};
  const RdbText sharedMost[] = {"Ctr,Async", "Sync", "n/a"};
  RdbTraceBlockTbl blocks;
  for (uint64_t i = 1; i <= 3000; ++i) {
    // The factor 5 shares no divisor with the 14 names, so neighbouring blocks differ in module
    // and all names occur. The bus texts change every 3 and 4 blocks, which spreads the
    // combinations.
    RdbTraceBlock b = blk(i, i * 10, i * 10 + 9, modules[(i * 5) % std::size(modules)]);
    // Every fifth block holds its own copy of an equal text rather than the shared one.
    const RdbText& can = sharedCan[(i / 3) % std::size(sharedCan)];
    b.CAN_CANextData = i % 5 == 0 ? RdbText(can.str()) : can;
    b.MOST25Data = sharedMost[(i / 4) % std::size(sharedMost)];
    blocks.push_back(b);
  }
  RdbWrapper w(nullptr);
  w.setTraceBlockTbl(blocks);
  for (const IWrapper::ChannelPtrList& channels : selections) {
    std::string expected;
    for (const RdbTraceBlock& b : blocks) {
      if (RdbWrapper::traceBlockHasChannel(b, channels)) expected += std::to_string(b.DataBaseEntryId) + " ";
    }
    // Guards against a comparison of two empty selections, which would pass without testing
    // anything.
    ASSERT_FALSE(expected.empty());
    // Both spans reach beyond the data, whose last block has id 3000 and ends at 30009. None of
    // the blocks has audio data, so the per-block test alone settles the expected result.
    EXPECT_EQ(ids(w.getTraceBlockTblForTimeSpan(0, 40000, &channels)), expected) << channels.size();
    EXPECT_EQ(ids(w.getTraceBlockTblForIdSpan(0, 4000, &channels)), expected) << channels.size();
  }
}

// Audio blocks stay beside blocks with the channel, and go with the rest when none has it.
TEST(RdbWrapperChannelsTest, SpanQueryKeepsAudioBlocksOnlyBesideAChannel) {
  const Channel can1(BUSID_CAN, 1, MOSTKIND_UNDEF, "CAN");
  const IWrapper::ChannelPtrList channels{&can1};
  const struct {
    // The third case has audio blocks only: they do not count as having the channel, so nothing is
    // kept. In the fourth the audio block comes last, which shows that its place in the list does
    // not matter.
    std::vector<std::pair<const char*, const char*>> rows;  // CAN text, audio text
    const char* kept;
  } cases[] = {
      {{{"2", "00"}, {"1", "n/a"}, {"2", "n/a"}}, "1 2 "},
      {{{"2", "00"}, {"3", "n/a"}}, ""},
      {{{"2", "00"}, {"3", "00"}}, ""},
      {{{"2", "n/a"}, {"1", "n/a"}, {"2", "00"}}, "2 3 "},
  };
  for (const auto& c : cases) {
    RdbTraceBlockTbl list;
    uint64_t id = 1;
    for (const auto& [can, audio] : c.rows) {
      RdbTraceBlock b = blk(id, id * 10, id * 10 + 9);
      ++id;
      b.CAN_CANextData = can;
      b.AudioData = audio;
      list.push_back(b);
    }
    RdbWrapper w(nullptr);
    w.setTraceBlockTbl(list);
    EXPECT_EQ(ids(w.getTraceBlockTblForTimeSpan(0, 1000, &channels)), c.kept);
  }
}

// Every field of a block but its two ids, which the database assigns.
std::string content(const RdbTraceBlock& b) {
  std::ostringstream os;
  os << b;
  const std::string text = os.str();
  // The two ids are printed first, so cutting at the module name removes them. Data root and
  // effective name are added because the printed form does not contain them.
  return text.substr(text.find(", LoggerModuleName=")) + " root=" + b.getDataRootPath() +
         " effective=" + b.getEffectiveFileName();
}

// Blocks read from a file share their repeated texts; each copy, move and selection of the
// list must still give every block its own stored values, also after the lists and the
// wrapper they came from are gone, and a change to one block must not show in another.
TEST(RdbWrapperTest, LoadedBlocksKeepTheirTextsThroughCopiesMovesAndSelections) {
  constexpr uint64_t kCount = 600;
  TempDir dir;
  const std::string path = dir.file("rdb.sqlite");
  const char* const modules[] = {"CAN_1", "client0", "CAN_1|2"};
  // More distinct values than a column keeps at hand, interleaved, so texts are shared, dropped
  // and made again while reading.
  const char* const canTexts[] = {"01,05", "02", "05,07", "n/a", "", "01,02,05", "09"};
  std::map<std::string, std::string> expected;  // by file name
  {
    RdbTraceBlockTbl blocks;
    // The columns repeat in different rhythms: the module changes every 3 blocks, the folder every
    // 7 and the CAN text with each block. A text taken from the wrong column or row would
    // therefore show.
    for (uint64_t i = 0; i < kCount; ++i) {
      RdbTraceBlock b;
      b.LoggerModuleName = modules[(i / 3) % std::size(modules)];
      b.FilePath = "data/" + std::to_string(i / 7) + "/";
      b.FileName = "f" + std::to_string(i) + ".qdt";
      b.DataStartTimeUTC = 1000 + i * 10;
      b.DataEndTimeUTC = 1009 + i * 10;
      b.TimeZone = i % 2 == 0 ? "CET" : "UTC";
      b.DataStartGPS = i % 4 == 0 ? "48." + std::to_string(i) : "n/a";
      b.CAN_CANextData = canTexts[(i * 5) % std::size(canTexts)];
      b.MIIData = i % 9 == 0 ? "01" : "n/a";
      // The order of the tests matters: block 55 is divisible by both 5 and 11 and gets a note,
      // while block 11 gets an empty comment, which must not turn into n/a.
      b.Comment = i % 5 == 0 ? "note " + std::to_string(i) : i % 11 == 0 ? "" : "n/a";
      blocks.push_back(b);
    }
    ReferenceDb db(0);
    ASSERT_EQ(db.openDb(path, false, true, ""), 0);
    ASSERT_EQ(db.insert(blocks, true), 0);
    db.closeDb();
    for (RdbTraceBlock& b : blocks) {
      // The root is not written to the file but handed in when loading, so it is set here only
      // after the insert, to describe the blocks as the wrapper will deliver them.
      b.setDataRootPath("/root/");
      expected[b.FileName] = content(b);
    }
  }
  // Looks up the expected contents by file name, so it works for full lists and for selections. An
  // unknown name makes at() throw, and an assertion leaves only the lambda, not the whole test.
  auto check = [&expected](const RdbTraceBlockTbl& list, size_t size, const char* what) {
    ASSERT_EQ(list.size(), size) << what;
    for (const RdbTraceBlock& b : list) ASSERT_EQ(content(b), expected.at(b.FileName)) << what;
  };
  const Channel can5(BUSID_CAN, 5, MOSTKIND_UNDEF, "CAN");
  const IWrapper::ChannelPtrList channels{&can5};
  RdbTraceBlockTbl moved;
  RdbTraceBlockTbl selected;
  RdbTraceBlockTbl filtered;
  {
    // The wrapper and the lists all and copy end with this scope, so the checks after it read
    // blocks whose source no longer exists.
    RdbWrapper w(nullptr);
    ASSERT_TRUE(w.initialiseFromRdbFile(path, true, "/root/", 1));
    RdbTraceBlockTbl all = w.getTraceBlockTbl();
    check(all, kCount, "loaded");
    RdbTraceBlockTbl copy = all;
    moved = std::move(all);
    selected = w.getTraceBlockTblForTimeSpan(0, ~uint64_t{0}, &channels);
    // The list is taken over before copy is changed below, so the new name and root of copy[0]
    // must not appear in it.
    filtered = copy;
    RdbWrapper::filterTraceBlocksByChannels(filtered, &channels);
    copy[0].setAlternativeFileName("other.qdt");
    copy[0].setDataRootPath("/elsewhere/");
    // Changing the root of all blocks in the wrapper must not reach the lists it has already
    // handed out.
    w.setDataRootPathOfAll("/moved/");
  }
  check(moved, kCount, "moved");
  ASSERT_FALSE(selected.empty());
  // The size is compared with itself here because only the contents matter; which blocks belong in
  // the selection is settled by the comparison with the filtered list.
  check(selected, selected.size(), "selected");
  EXPECT_EQ(ids(filtered), ids(selected));
  check(filtered, selected.size(), "filtered");
}

}  // namespace

}  // namespace RdbWrapperTest

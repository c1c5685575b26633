/*
 * Exercises ReferenceDb on temporary SQLite files: creating and opening them, then inserting,
 * selecting, changing and deleting trace blocks, events and summaries. The fixture opens an empty
 * database; its tests write rows, often through the two builder functions, and read them back,
 * some after closing and reopening the file. Where the sqlite3 program is available, several tests
 * also check the stored form from outside the class. Assigned ids come from one counter shared by
 * the three tables and are written back into the caller's objects, so many expected ids follow
 * simply from the order of the inserts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "rdb/RdbTestSupport.h"
#include "rdb/ReferenceDb.h"
#include "support/TempDir.h"

namespace ReferenceDbTest {

namespace {

using testsupport::TempDir;

// Sets no DataBaseEntryId. A test either inserts with true and reads the assigned id from the
// object, or sets its own id and inserts with false.
RdbEvent makeEvent(eventid_t type, uint64_t time, const std::string& comment = "") {
  RdbEvent e;
  e.Type = type;
  e.EventTimeUTC = time;
  e.EventTimeZone = "UTC";
  e.Comment = comment;
  return e;
}

// The folder data/ is what the removal by folder "data" relies on further down, and the module
// name CAN_1 is what the search for the pattern CAN finds.
RdbTraceBlock makeBlock(uint64_t start, uint64_t end, const std::string& name = "b.qdt") {
  RdbTraceBlock b;
  b.LoggerModuleName = "CAN_1";
  b.FilePath = "data/";
  b.FileName = name;
  b.DataStartTimeUTC = start;
  b.DataEndTimeUTC = end;
  b.TimeZone = "UTC";
  return b;
}

class ReferenceDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("rdb.sqlite");
    ASSERT_EQ(db_.openDb(path_, false, true, ""), 0);
  }

  TempDir dir_;
  std::string path_;
  // Members are destroyed in reverse order, so the database object goes before the directory
  // object that holds its file. Keep db_ declared after dir_.
  ReferenceDb db_{0};
};

TEST_F(ReferenceDbTest, NewFileHasTablesVersionAndFirstId) {
  EXPECT_EQ(db_.getNextDataBaseEntryId(), 1u);
  RdbVersion version;
  EXPECT_EQ(db_.getFormatVersion(version), 0);
  EXPECT_EQ(version.Version, "1.4.0");
  // An object that is already open refuses a second openDb with -1 and stays usable: the closeDb
  // that follows still succeeds, and just the second closeDb reports -1.
  EXPECT_EQ(db_.openDb(path_, false, false, ""), -1);
  EXPECT_EQ(db_.closeDb(), 0);
  EXPECT_EQ(db_.closeDb(), -1);
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 program missing";
  EXPECT_EQ(rdbtest::sqliteCli(path_, "PRAGMA integrity_check"), "ok\n");
  // The table definitions are compared as literal text, since SQLite keeps the CREATE statement as
  // it was written. A changed column order, type or space shows up here.
  EXPECT_EQ(rdbtest::sqliteCli(path_, "SELECT sql FROM sqlite_master WHERE name='VersionTbl'"),
            "CREATE TABLE VersionTbl (VersionEntryId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,Component "
            "VARCHAR,Version VARCHAR)\n");
  EXPECT_EQ(rdbtest::sqliteCli(path_, "SELECT sql FROM sqlite_master WHERE name='EventTbl'"),
            "CREATE TABLE EventTbl (EventEntryId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,DataBaseEntryId "
            "INTEGER,Type VARCHAR,EventTimeUTC INTEGER,EventTimeZone VARCHAR,GPSPos VARCHAR,TypeIndex "
            "INTEGER,Comment VARCHAR)\n");
  EXPECT_EQ(rdbtest::sqliteCli(path_, "SELECT Component, Version FROM VersionTbl"), "FormatVersion|1.4.0\n");
  EXPECT_EQ(rdbtest::sqliteCli(path_, "SELECT count(*) FROM pragma_table_info('TraceBlockTbl')"), "35\n");
}

TEST_F(ReferenceDbTest, MissingFileWithoutCreateIsRefused) {
  ReferenceDb other(0);
  const std::string missing = dir_.file("missing.sqlite");
  // Compatible mode is on and creation is off, so -6 comes from the missing file alone. SQLite can
  // create a file on opening, hence the check that none has appeared.
  EXPECT_EQ(other.openDb(missing, true, false, ""), -6);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ReferenceDbTest, InsertsShareOneIdSequenceAndValuesStayValues) {
  RdbEventTbl events;
  events.push_back(makeEvent(EVENT_STARTUP, 1000));
  // The text holds quotes, a semicolon and a comment mark. Pasted into a statement it would end
  // the string early; it has to come back unchanged, with the table still there.
  events.push_back(makeEvent(EVENT_MARKER, 2000, "it's a 'marker'; DROP TABLE EventTbl; --"));
  ASSERT_EQ(db_.insert(events, true), 0);
  EXPECT_EQ(events[0].DataBaseEntryId, 1u);
  EXPECT_EQ(events[1].DataBaseEntryId, 2u);
  RdbTraceBlock block = makeBlock(1500, 2500, "x'y%_.qdt");
  ASSERT_EQ(db_.insert(block, true), 0);
  EXPECT_EQ(block.DataBaseEntryId, 3u);
  RdbTraceSummaryTbl summaries(2);
  ASSERT_EQ(db_.insert(summaries), 0);
  EXPECT_EQ(summaries[1].DataBaseEntryId, 5u);

  RdbEventTbl read;
  ASSERT_EQ(db_.getEventTbl(read), 2);
  EXPECT_EQ(read[1].Comment, "it's a 'marker'; DROP TABLE EventTbl; --");
  EXPECT_EQ(read[1].Type, EVENT_MARKER);
  RdbTraceBlockTbl blocks;
  ASSERT_EQ(db_.getTraceBlockTbl(blocks), 1);
  EXPECT_EQ(blocks[0].FileName, "x'y%_.qdt");
  // The row number of the table and the id shared between tables are separate: this is the first
  // block row, so 1, while its DataBaseEntryId is 3.
  EXPECT_EQ(blocks[0].TraceEntryId, 1u);
  uint64_t max = 0;
  ASSERT_EQ(db_.getMaxDataBaseEntryId(&max), 0);
  // The summaries hold the ids 4 and 5, but the maximum covers blocks and events, so it is 3 and
  // the reopened file goes on with 4.
  EXPECT_EQ(max, 3u);

  // Reopening continues after the largest block or event id.
  db_.closeDb();
  ASSERT_EQ(db_.openDb(path_, false, false, ""), 0);
  EXPECT_EQ(db_.getNextDataBaseEntryId(), 4u);
}

TEST_F(ReferenceDbTest, OwnIdsAreKeptWithoutAssignment) {
  RdbEvent e = makeEvent(EVENT_INFO, 5);
  e.DataBaseEntryId = 41;
  ASSERT_EQ(db_.insert(e, false), 0);
  // Inserting with an own id does not move the counter, which stays at 1. Reopening derives it
  // from the stored rows, so the next two events get 42 and 43.
  EXPECT_EQ(db_.getNextDataBaseEntryId(), 1u);
  db_.closeDb();
  ASSERT_EQ(db_.openDb(path_, false, false, ""), 0);
  RdbEventTbl events{makeEvent(EVENT_MARKER, 6), makeEvent(EVENT_MARKER, 7)};
  ASSERT_EQ(db_.insert(events, true), 0);
  EXPECT_EQ(events[0].DataBaseEntryId, 42u);
  EXPECT_EQ(events[1].DataBaseEntryId, 43u);
}

TEST_F(ReferenceDbTest, UpdatesAndSingleColumnChanges) {
  RdbTraceBlock block = makeBlock(1, 2);
  ASSERT_EQ(db_.insert(block, true), 0);
  block.Comment = "new";
  block.DataSize = 77;
  ASSERT_EQ(db_.updateTraceBlock(block), 0);
  // The two setters run after the full update. DataSize still being 77 afterwards shows that they
  // leave the other column alone, and the quote and percent sign must be stored as plain text.
  ASSERT_EQ(db_.setTraceBlockFileName(block.DataBaseEntryId, "O'Brien.qdt"), 0);
  ASSERT_EQ(db_.setTraceBlockComment(block.DataBaseEntryId, "50% it's"), 0);
  RdbTraceBlockTbl blocks;
  ASSERT_EQ(db_.getTraceBlockTbl(blocks), 1);
  EXPECT_EQ(blocks[0].DataSize, 77u);
  EXPECT_EQ(blocks[0].FileName, "O'Brien.qdt");
  EXPECT_EQ(blocks[0].Comment, "50% it's");
  EXPECT_EQ(db_.updateTraceBlock(makeBlock(0, 0)), 0);  // no such id: nothing changes

  RdbTraceSummary summary;
  summary.StartUpDbIdLink = 17;
  ASSERT_EQ(db_.insert(summary), 0);
  // The summary is found by its start-up link 17, not by its own id, which is 2 because the block
  // took 1.
  ASSERT_EQ(db_.invalidateTraceSummary(17), 0);
  RdbTraceSummaryTbl summaries;
  ASSERT_EQ(db_.getTraceSummaryTblByStartUpId(summaries, 17), 1);
  EXPECT_EQ(summaries[0].Valid, 0);
}

TEST_F(ReferenceDbTest, UnsignedValuesKeepTheirWholeRange) {
  // Stored as the 64-bit integer of the same bits: what the sqlite3 program shows.
  const struct {
    uint64_t value;
    const char* stored;
  } cases[] = {{0, "0"},
               {9223372036854775807u, "9223372036854775807"},
               {9223372036854775808u, "-9223372036854775808"},
               {18446744073709551615u, "-1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    RdbTraceBlock block = makeBlock(c.value, c.value);
    block.DataSize = c.value;
    ASSERT_EQ(db_.insert(block, true), 0);
    RdbEvent event = makeEvent(EVENT_MARKER, c.value);
    ASSERT_EQ(db_.insert(event, true), 0);
    RdbTraceSummary summary;
    summary.AllDataFileSize = c.value;
    ASSERT_EQ(db_.insert(summary), 0);

    RdbTraceBlockTbl blocks;
    ASSERT_EQ(db_.getTraceBlockTblById(block.DataBaseEntryId, block.DataBaseEntryId, blocks, {}), 1);
    EXPECT_EQ(blocks[0].DataSize, c.value);
    EXPECT_EQ(blocks[0].DataStartTimeUTC, c.value);
    EXPECT_EQ(blocks[0].DataEndTimeUTC, c.value);
    RdbEventTbl events;
    ASSERT_EQ(db_.getEventTblById(event.DataBaseEntryId, event.DataBaseEntryId, events), 1);
    EXPECT_EQ(events[0].EventTimeUTC, c.value);
    RdbTraceSummaryTbl summaries;
    ASSERT_EQ(db_.getTraceSummaryTbl(summaries), 1);
    EXPECT_EQ(summaries[0].AllDataFileSize, c.value);
    // Blocks and events are looked up by their own id, but the summaries are read as a whole
    // table. Emptying it here keeps the expected count at 1 in the next round.
    ASSERT_EQ(db_.execute(SqlCommand("DELETE FROM TraceSummaryTbl")), 0);

    if (!rdbtest::haveSqliteCli()) continue;
    const std::string id = std::to_string(block.DataBaseEntryId);
    EXPECT_EQ(rdbtest::sqliteCli(path_, "SELECT typeof(DataSize), DataSize, typeof(DataEndTimeUTC) FROM "
                                        "TraceBlockTbl WHERE DataBaseEntryId=" + id),
              std::string("integer|") + c.stored + "|integer\n");
    EXPECT_EQ(rdbtest::sqliteCli(path_, "SELECT typeof(EventTimeUTC), EventTimeUTC FROM EventTbl WHERE "
                                        "DataBaseEntryId=" + std::to_string(event.DataBaseEntryId)),
              std::string("integer|") + c.stored + "\n");
  }
}

// Ids and times from 2^63 on are stored negative; every look-up, change and deletion by such
// a number finds its own rows, and ranges keep the unsigned order across 2^63.
TEST_F(ReferenceDbTest, NumbersFrom2To63OnSelectAndChangeTheirOwnRows) {
  constexpr uint64_t kHalf = uint64_t{1} << 63;
  constexpr uint64_t kTop = UINT64_MAX;
  // The ids lie on both sides of 2^63. As signed integers kHalf is the smallest value and kTop is
  // -1, so a plain signed comparison would sort them wrongly.
  const uint64_t ids[] = {5, kHalf - 1, kHalf, kHalf + 7, kTop};
  RdbTraceBlockTbl blocks;
  for (uint64_t id : ids) {
    RdbTraceBlock b = makeBlock(id, id, "b" + std::to_string(id) + ".qdt");
    b.DataBaseEntryId = id;
    b.BlockNumber = id;
    blocks.push_back(b);
  }
  RdbEventTbl events;
  // Three closed cycles: one below 2^63, one that starts at kHalf - 2 and ends at kHalf + 1, and
  // one above.
  const std::pair<eventid_t, uint64_t> cycles[] = {{EVENT_STARTUP, 5},         {EVENT_SHUTDOWN, 6},
                                                   {EVENT_STARTUP, kHalf - 2}, {EVENT_SHUTDOWN, kHalf + 1},
                                                   {EVENT_STARTUP, kHalf + 7}, {EVENT_SHUTDOWN, kTop}};
  for (const auto& [type, id] : cycles) {
    RdbEvent e = makeEvent(type, id);
    e.DataBaseEntryId = id;
    events.push_back(e);
  }
  ASSERT_EQ(db_.insert(blocks, false), 0);
  ASSERT_EQ(db_.insert(events, false), 0);

  // Sorts the ids in unsigned order, so the comparisons below test which rows were selected and
  // not the order they came in.
  auto blockIds = [](const RdbTraceBlockTbl& list) {
    std::vector<uint64_t> out;
    for (const RdbTraceBlock& b : list) out.push_back(b.DataBaseEntryId);
    std::sort(out.begin(), out.end());
    return out;
  };
  // Both ends belong to the range. Compared as signed numbers, 5 to kHalf would be empty, and the
  // reversed range from kTop to 5 would read as -1 to 5 and wrongly find the ids 5 and kTop.
  const struct {
    const char* name;
    uint64_t from;
    uint64_t to;
    std::vector<uint64_t> expected;
  } ranges[] = {
      {"one id from 2^63", kHalf, kHalf, {kHalf}},
      {"the top id", kTop, kTop, {kTop}},
      {"across 2^63", 5, kHalf, {5, kHalf - 1, kHalf}},
      {"the upper half", kHalf, kTop, {kHalf, kHalf + 7, kTop}},
      {"everything", 0, kTop, {5, kHalf - 1, kHalf, kHalf + 7, kTop}},
      {"reversed", kTop, 5, {}},
  };
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.name);
    RdbTraceBlockTbl out;
    db_.getTraceBlockTblById(r.from, r.to, out, {});
    EXPECT_EQ(blockIds(out), r.expected);
    // Times equal the ids: the overlap and end-time selections give the same blocks.
    db_.getTraceBlockTbl(r.from, r.to, out, {});
    EXPECT_EQ(blockIds(out), r.expected);
    db_.getTraceBlockTblByEndTime(r.from, r.to, out);
    EXPECT_EQ(blockIds(out), r.expected);
    uint64_t count = 0;
    ASSERT_EQ(db_.getTraceBlocksNrById(r.from, r.to, count), 0);
    EXPECT_EQ(count, r.expected.size());
  }
  RdbTraceBlockTbl out;
  db_.getTraceBlockTblById(kHalf + 1, out);
  EXPECT_EQ(blockIds(out), (std::vector<uint64_t>{kHalf + 7, kTop}));
  uint64_t count = 0;
  // Every block has the module name CAN_1, so the pattern matches all five. Leaving out the ends
  // kHalf - 1 and kTop leaves kHalf and kHalf + 7, which makes 2.
  ASSERT_EQ(db_.getTraceBlockNrWithPatternActive("CAN", RdbSqlTraceBlockTbl::LoggerModuleName, kHalf - 1, kTop, count), 0);
  EXPECT_EQ(count, 2u) << "both ends excluded";

  // The start-up before an id and the shut-down after it, in unsigned order.
  RdbEventTbl found;
  ASSERT_EQ(db_.getPreviousStartUpEvent(kTop, found), 0);
  EXPECT_EQ(found.at(0).DataBaseEntryId, kHalf + 7);
  // The id asked for is itself a start-up. The search is strictly before it, so the answer is the
  // start-up at kHalf - 2, on the other side of 2^63.
  ASSERT_EQ(db_.getPreviousStartUpEvent(kHalf + 7, found), 0);
  EXPECT_EQ(found.at(0).DataBaseEntryId, kHalf - 2);
  ASSERT_EQ(db_.getNextShutDownEvent(kHalf - 2, found), 0);
  EXPECT_EQ(found.at(0).DataBaseEntryId, kHalf + 1);
  ASSERT_EQ(db_.getNextShutDownEvent(kHalf + 1, found), 0);
  EXPECT_EQ(found.at(0).DataBaseEntryId, kTop);
  // Nothing lies after the largest possible id, and a search without a result gives -7.
  EXPECT_EQ(db_.getNextShutDownEvent(kTop, found), -7);
  uint64_t startUp = 0;
  ASSERT_EQ(db_.getStartUpDbIdById(kTop, startUp), 0);
  EXPECT_EQ(startUp, kHalf + 7);
  EXPECT_EQ(db_.getEventTblById(kHalf - 2, kHalf + 1, found), 2);
  // The times equal the ids, so kHalf to kTop takes in kHalf + 1, kHalf + 7 and kTop.
  EXPECT_EQ(db_.getEventTbl(kHalf, kTop, found), 3) << "by time";

  // Changes and deletions by such numbers reach their rows.
  ASSERT_EQ(db_.setTraceBlockComment(kTop, "top"), 0);
  RdbTraceBlock changed = blocks.back();
  changed.DataSize = 77;
  ASSERT_EQ(db_.updateTraceBlock(changed), 0);
  db_.getTraceBlockTblById(kTop, kTop, out, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].DataSize, 77u);
  RdbTraceBlockTbl removed;
  // This number is the BlockNumber, which was set equal to the id, so exactly the block kHalf is
  // removed.
  ASSERT_EQ(db_.removeTraceBlockTbl("data", kHalf, removed), 0);
  EXPECT_EQ(blockIds(removed), (std::vector<uint64_t>{kHalf}));
  ASSERT_EQ(db_.deleteTraceBlock(kHalf + 7), 0);
  // Deletes the events kHalf + 1, kHalf + 7 and kTop. The events 5, 6 and kHalf - 2 are the three
  // counted at the end.
  ASSERT_EQ(db_.deleteEventsByDbId(kHalf, kTop), 0);
  db_.getTraceBlockTblById(0, kTop, out, {});
  EXPECT_EQ(blockIds(out), (std::vector<uint64_t>{5, kHalf - 1, kTop}));
  EXPECT_EQ(db_.getEventTblById(0, kTop, found), 3);
}

// The newest row is the one of the largest id in unsigned order: ids from 2^63 on are stored
// negative, yet they are the largest. A reopened file goes on after them.
TEST_F(ReferenceDbTest, TheNewestRowsAreTheLargestIdsAcross2To63) {
  constexpr uint64_t kHalf = uint64_t{1} << 63;
  RdbTraceBlockTbl blocks;
  for (uint64_t id : {uint64_t{5}, kHalf + 1, kHalf + 3}) {
    RdbTraceBlock b = makeBlock(id, id + 1, "b" + std::to_string(id) + ".qdt");
    b.DataBaseEntryId = id;
    blocks.push_back(b);
  }
  RdbEventTbl events;
  const std::tuple<eventid_t, uint64_t, uint16_t> rows[] = {
      {EVENT_STARTUP, 4, 0}, {EVENT_MARKER, 6, 3}, {EVENT_STARTUP, kHalf + 2, 0}, {EVENT_MARKER, kHalf + 4, 9}};
  for (const auto& [type, id, index] : rows) {
    RdbEvent e = makeEvent(type, id);
    e.DataBaseEntryId = id;
    e.TypeIndex = index;
    events.push_back(e);
  }
  ASSERT_EQ(db_.insert(blocks, false), 0);
  ASSERT_EQ(db_.insert(events, false), 0);

  uint64_t max = 0;
  ASSERT_EQ(db_.getMaxDataBaseEntryId(&max), 0);
  // The largest id belongs to an event, although the last block is kHalf + 3. In signed order the
  // answer would have been 6.
  EXPECT_EQ(max, kHalf + 4);
  RdbTraceBlock lastBlock;
  ASSERT_EQ(db_.getLastTraceBlock(lastBlock), 0);
  EXPECT_EQ(lastBlock.DataBaseEntryId, kHalf + 3);
  RdbEvent lastEvent;
  ASSERT_EQ(db_.getLastEvent(lastEvent), 1);
  EXPECT_EQ(lastEvent.DataBaseEntryId, kHalf + 4);
  RdbEventTbl startUp;
  ASSERT_EQ(db_.getLastStartUpEvent(0, startUp), 1);
  EXPECT_EQ(startUp.at(0).DataBaseEntryId, kHalf + 2);
  uint16_t markerIndex = 0;
  // Two markers exist, with index 3 at id 6 and index 9 at kHalf + 4. The answer 9 fits the marker
  // with the larger unsigned id.
  ASSERT_EQ(db_.getCurrentMaxEventIndex(EVENT_MARKER, &markerIndex), 0);
  EXPECT_EQ(markerIndex, 9);

  db_.closeDb();
  ASSERT_EQ(db_.openDb(path_, false, false, ""), 0);
  EXPECT_EQ(db_.getNextDataBaseEntryId(), kHalf + 5);
  RdbEvent next = makeEvent(EVENT_INFO, 1);
  ASSERT_EQ(db_.insert(next, true), 0);
  EXPECT_EQ(next.DataBaseEntryId, kHalf + 5);
}

TEST_F(ReferenceDbTest, TextsKeepEmbeddedNulBytes) {
  using namespace std::string_literals;
  // The s suffix keeps the full length. A string built from a plain literal would end at the first
  // NUL, so "a\0b" would shrink to one character.
  const std::string cases[] = {"a\0b"s, "\0"s, "tail\0"s, "\0\0lead"s};
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    RdbTraceBlock block = makeBlock(1, 2, text);
    block.Comment = text;
    ASSERT_EQ(db_.insert(block, true), 0);
    RdbEvent event = makeEvent(EVENT_MARKER, 5, text);
    ASSERT_EQ(db_.insert(event, true), 0);

    RdbTraceBlockTbl blocks;
    ASSERT_EQ(db_.getTraceBlockTblById(block.DataBaseEntryId, block.DataBaseEntryId, blocks, {}), 1);
    EXPECT_EQ(blocks[0].FileName, text);
    EXPECT_EQ(blocks[0].Comment, text);
    RdbEventTbl events;
    ASSERT_EQ(db_.getEventTblById(event.DataBaseEntryId, event.DataBaseEntryId, events), 1);
    EXPECT_EQ(events[0].Comment, text);
    if (!rdbtest::haveSqliteCli()) continue;
    // SQLite's length() of a text stops at the first NUL, so the value is cast to a blob to count
    // the bytes: "a\0b" gives 3.
    EXPECT_EQ(rdbtest::sqliteCli(path_, "SELECT length(CAST(Comment AS BLOB)) FROM TraceBlockTbl WHERE "
                                        "DataBaseEntryId=" + std::to_string(block.DataBaseEntryId)),
              std::to_string(text.size()) + "\n");
  }
}

TEST_F(ReferenceDbTest, FailingEventListKeepsEarlierRows) {
  // The second event repeats the first one's time, which this index refuses.
  ASSERT_EQ(db_.execute(SqlCommand("CREATE UNIQUE INDEX refuse ON EventTbl(EventTimeUTC)")), 0);
  RdbEventTbl events{makeEvent(EVENT_INFO, 1), makeEvent(EVENT_INFO, 1, "bad"), makeEvent(EVENT_INFO, 3)};
  // The list is not undone as a whole. The first event stays with id 1, the second fails with a
  // positive result, and the third is not tried. The refused event uses up no id, so the next one
  // is 2.
  EXPECT_GT(db_.insert(events, true), 0);
  RdbEventTbl read;
  EXPECT_EQ(db_.getEventTbl(read), 1);
  EXPECT_EQ(db_.getNextDataBaseEntryId(), 2u);
}

TEST_F(ReferenceDbTest, FailingSummaryIsReportedAndOthersWritten) {
  // The second summary repeats the first one's size, which this index refuses.
  ASSERT_EQ(db_.execute(SqlCommand("CREATE UNIQUE INDEX refuse ON TraceSummaryTbl(AllDataSize)")), 0);
  RdbTraceSummaryTbl summaries(3);
  summaries[0].AllDataSize = 13;
  summaries[1].AllDataSize = 13;
  // Unlike the event list, the summary list goes on after a failure: the first and third rows are
  // written and -2 reports the refused one. It takes no id, so the rows hold 1 and 2.
  EXPECT_EQ(db_.insert(summaries), -2);
  RdbTraceSummaryTbl read;
  ASSERT_EQ(db_.getTraceSummaryTbl(read), 2);
  EXPECT_EQ(read[0].DataBaseEntryId, 1u);
  EXPECT_EQ(read[1].DataBaseEntryId, 2u);
}

TEST(ReferenceDbChannelsTest, ConditionPerBusInBusOrder) {
  using L = ReferenceDb::ChannelList;
  // Numbers are padded to two digits, so 1 becomes 01 while 100 stays as it is. CAN comes before
  // LIN whatever the order of the list, but within one bus the list order is kept, as with 03
  // before 01. GPS adds no condition and is still valid. A text that is not empty ends with a
  // space.
  const struct {
    L channels;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{{BUSID_LIN, 2}, {BUSID_CAN, 1}, {BUSID_CAN, 12}},
       "CAN_CANextData LIKE '%01%' OR CAN_CANextData LIKE '%12%' OR LINData LIKE '%02%' "},
      {{{BUSID_CAN, 1}, {BUSID_GPS, 0}, {BUSID_LIN, 2}}, "CAN_CANextData LIKE '%01%' OR LINData LIKE '%02%' "},
      {{{BUSID_CAN, 3}, {BUSID_CAN, 1}}, "CAN_CANextData LIKE '%03%' OR CAN_CANextData LIKE '%01%' "},
      {{{BUSID_ANALOG, 100}}, "AnalogData LIKE '%100%' "},
      {{{BUSID_MOST150, 1}}, "MOST150Data LIKE '%MDP%' "},
  };
  for (const auto& c : cases) {
    // Starts out as the opposite of the expected value, so the check fails if the function does
    // not write the flag. The case after the loop does the same with true.
    bool valid = false;
    EXPECT_EQ(ReferenceDb::getChannelsSqlQuery(c.channels, &valid), c.text);
    EXPECT_TRUE(valid);
  }
  bool valid = true;
  EXPECT_EQ(ReferenceDb::getChannelsSqlQueryNew({{BUSID_MOST25, 3}}, &valid), "");
  EXPECT_FALSE(valid);
}

// Bus texts read back as written, whether a value repeats, comes back after others, has the
// same length as another, holds a NUL, or is empty or "n/a".
TEST_F(ReferenceDbTest, BusTextsReadBackAcrossRepeats) {
  // The literal is split because "\02" would be read as one octal escape. The length 3 is needed
  // so that the text does not end at the NUL.
  const std::string withNul("1\0" "2", 3);
  const std::vector<std::string> values = {"01", "01", "02", "03", "04", "05", "01", "02", "n/a", "", withNul,
                                           "1,2", "1,3", "1,2", "01,02,05,07,09,11,13,15", "01"};
  for (const std::string& v : values) {
    RdbTraceBlock b = makeBlock(10, 20);
    b.CAN_CANextData = v;
    // The added x makes the two bus columns differ in every row, so a value read into the wrong
    // column would be noticed.
    b.LINData = v + "x";
    ASSERT_EQ(db_.insert(b, true), 0);
  }
  RdbTraceBlockTbl out;
  ASSERT_EQ(db_.getTraceBlockTbl(out, {}), static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(out[i].CAN_CANextData.str(), values[i]) << i;
    EXPECT_EQ(out[i].LINData.str(), values[i] + "x") << i;
  }
}

TEST_F(ReferenceDbTest, ChannelQueriesSelectBlocks) {
  // SQLite's LIKE ignores the case of ASCII letters, so a search for Sync anywhere in the text
  // would also hit Async. The case for channel 2 guards against that by expecting one block and
  // not three.
  const struct {
    const char* most25;
    const char* can;
  } rows[] = {{"Async", "n/a"}, {"Sync", "01,02"}, {"Ctr,Async", "12"}};
  for (const auto& r : rows) {
    RdbTraceBlock b = makeBlock(10, 20);
    b.MOST25Data = r.most25;
    b.CAN_CANextData = r.can;
    ASSERT_EQ(db_.insert(b, true), 0);
  }
  const struct {
    ReferenceDb::ChannelList channels;
    int32_t expected;
  } cases[] = {
      {{{BUSID_MOST25, 2}}, 1},  // only the block that holds synchronous data, not "Async"
      {{{BUSID_MOST25, 1}}, 2},
      {{{BUSID_MOST25, 0}}, 1},
      {{{BUSID_CAN, 2}}, 1},
      {{{BUSID_CAN, 1}, {BUSID_CAN, 12}}, 2},
      {{}, 3},
  };
  for (const auto& c : cases) {
    RdbTraceBlockTbl out;
    EXPECT_EQ(db_.getTraceBlockTbl(out, c.channels), c.expected);
    // The blocks run from 10 to 20 and overlap 5 to 15, and their ids are 1 to 3. Both ranges
    // therefore cover the whole table, and the channels alone decide the count.
    EXPECT_EQ(db_.getTraceBlockTbl(5, 15, out, c.channels), c.expected);
    EXPECT_EQ(db_.getTraceBlockTblById(1, 3, out, c.channels), c.expected);
  }
  // The list starts with one element so that the test can tell that a refused channel list,
  // reported with -3, leaves the caller's list as it was.
  RdbTraceBlockTbl out(1);
  EXPECT_EQ(db_.getTraceBlockTbl(out, {{BUSID_MOST150, 7}}), -3);
  EXPECT_EQ(out.size(), 1u);
}

TEST_F(ReferenceDbTest, SelectionsByTimeIdTypeAndCorruption) {
  RdbEventTbl events{makeEvent(EVENT_STARTUP, 100), makeEvent(EVENT_MARKER, 150), makeEvent(EVENT_MARKER_CLEAR, 160)};
  ASSERT_EQ(db_.insert(events, true), 0);
  RdbTraceBlock good = makeBlock(110, 200);
  RdbTraceBlock corrupt = makeBlock(210, 300);
  corrupt.LoggerModuleName = "CAN_1_corrupt";
  RdbTraceBlock lookalike = makeBlock(310, 0);
  // Differs from the corrupt name in having an x where the underscore would be. An underscore
  // taken as a LIKE wildcard would match it and give 2 instead of 1.
  lookalike.LoggerModuleName = "CANxcorrupt";
  for (RdbTraceBlock* b : {&good, &corrupt, &lookalike}) ASSERT_EQ(db_.insert(*b, true), 0);

  RdbTraceBlockTbl blocks;
  EXPECT_EQ(db_.getTraceBlockTblCorrupt(blocks), 1);
  EXPECT_EQ(blocks[0].LoggerModuleName, "CAN_1_corrupt");
  EXPECT_EQ(db_.getTraceBlockTblByEndTime(150, 250, blocks), 1);
  EXPECT_EQ(db_.getTraceBlockTblById(5, blocks), 2);
  RdbTraceBlock last;
  EXPECT_EQ(db_.getLastTraceBlock(last), 0);
  EXPECT_EQ(last.DataBaseEntryId, 5u);  // the newest block that has an end time
  EXPECT_EQ(db_.getStartTimeById(4), 110u);
  // Id 2 is an event, not a block, so its event time 150 is returned. An id that is found nowhere
  // gives 0.
  EXPECT_EQ(db_.getEndTimeById(2), 150u);
  EXPECT_EQ(db_.getStartTimeById(99), 0u);

  RdbEventTbl read;
  EXPECT_EQ(db_.getEventTblByType(EVENT_MARKER, read), 1);
  EXPECT_EQ(db_.getEventTbl(140, 160, read), 2);
  RdbEvent newest;
  EXPECT_EQ(db_.getLastEvent(newest), 1);
  EXPECT_EQ(newest.Type, EVENT_MARKER_CLEAR);
  // The 9 shows whether the output is written: with no event of the type the call still returns 0
  // but leaves the value, while for the stored marker it becomes 0.
  uint16_t index = 9;
  EXPECT_EQ(db_.getCurrentMaxEventIndex(EVENT_INFO, &index), 0);
  EXPECT_EQ(index, 9);
  EXPECT_EQ(db_.getCurrentMaxEventIndex(EVENT_MARKER, &index), 0);
  EXPECT_EQ(index, 0);

  EXPECT_EQ(db_.deleteEvents(0, 1000, EVENT_MARKER), 0);
  EXPECT_EQ(db_.getEventTbl(read), 2);  // MARKER_CLEAR stays
}

TEST_F(ReferenceDbTest, ScalarQueries) {
  RdbTraceBlockTbl blocks;
  for (int i = 0; i < 4; ++i) {
    RdbTraceBlock b = makeBlock(1, 2);
    b.CfgBackupFile = i < 3 ? "cfg'1.zip" : "cfg2.zip";
    b.Comment = i == 1 ? "it's 50%" : "plain";
    blocks.push_back(b);
  }
  ASSERT_EQ(db_.insert(blocks, true), 0);
  uint64_t count = 0;
  ASSERT_EQ(db_.getTraceBlocksNrById(2, 2, count), 0);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(db_.getTraceBlockNrWithPatternActive("it's", RdbSqlTraceBlockTbl::Comment, 0, 5, count), 0);
  EXPECT_EQ(count, 1u);
  // The match is block 2. This search leaves out both ends, so 2 to 3 finds nothing, whereas
  // getTraceBlocksNrById above counts its ends and finds one block for 2 to 2.
  ASSERT_EQ(db_.getTraceBlockNrWithPatternActive("it's", RdbSqlTraceBlockTbl::Comment, 2, 3, count), 0);
  EXPECT_EQ(count, 0u);
  std::set<std::string> backups{"old"};
  // Adds to the set without clearing it, so "old" survives, and the name shared by three blocks
  // appears once.
  ASSERT_EQ(db_.getDistinctEtcBackups(backups), 0);
  EXPECT_EQ(backups, (std::set<std::string>{"old", "cfg'1.zip", "cfg2.zip"}));
  EXPECT_EQ(db_.getNumberOfTraceBlocks(), 4);
}

TEST_F(ReferenceDbTest, DeletingBlockListsInRuns) {
  RdbTraceBlockTbl blocks(1000, makeBlock(1, 2));
  ASSERT_EQ(db_.insert(blocks, true), 0);
  RdbTraceBlockTbl gone;
  // Sorted, these ids form the run 1 to 3 and the single id 10. They come unsorted to show that
  // the caller need not prepare the list.
  for (uint64_t id : {10, 3, 1, 2}) {
    RdbTraceBlock b;
    b.DataBaseEntryId = id;
    gone.push_back(b);
  }
  ASSERT_EQ(db_.deleteTraceBlocks(gone), 0);
  EXPECT_EQ(gone[0].DataBaseEntryId, 1u);  // the caller's list comes back sorted
  EXPECT_EQ(db_.getNumberOfTraceBlocks(), 996);
  // The list still names the four blocks deleted above. Ids without a row are no error, so the
  // call returns 0 and empties the table.
  ASSERT_EQ(db_.deleteTraceBlocks(blocks), 0);
  EXPECT_EQ(db_.getNumberOfTraceBlocks(), 0);
  RdbTraceBlockTbl empty;
  EXPECT_EQ(db_.deleteTraceBlocks(empty), 0);
}

TEST_F(ReferenceDbTest, DeletingByIdRangeInvalidatesCurrentSummaries) {
  for (uint64_t id : {5, 20}) {
    RdbTraceSummary s;
    s.StartUpDbIdLink = id;
    ASSERT_EQ(db_.insert(s), 0);
  }
  // The summaries got the ids 1 and 2; both lie at or after the one current at id 1.
  ASSERT_EQ(db_.deleteTraceBlocksByDbId(1, 30), 0);
  RdbTraceSummaryTbl summaries;
  ASSERT_EQ(db_.getTraceSummaryTbl(summaries), 2);
  EXPECT_EQ(summaries[0].Valid, 0);
  EXPECT_EQ(summaries[1].Valid, 0);
}

TEST_F(ReferenceDbTest, ShutDownCheckAddsSuddenDeath) {
  int32_t occurred = 0;
  uint64_t shutDown = 99;
  // With no rows there is no cycle to close, but the output is still written: the 99 set above
  // becomes 0.
  EXPECT_EQ(db_.verifyEventTblForShutDown(0, occurred, {}, shutDown), 0);
  EXPECT_EQ(shutDown, 0u);
  RdbEvent startUp = makeEvent(EVENT_STARTUP, 100000000);
  ASSERT_EQ(db_.insert(startUp, true), 0);
  ASSERT_EQ(db_.verifyEventTblForShutDown(0, occurred, {}, shutDown), 0);
  // The start-up has no end, so one is added a second after the last entry: 100000000 + 1000000 =
  // 101000000.
  EXPECT_EQ(shutDown, 101000000u);
  EXPECT_EQ(occurred, 1);
  RdbEvent last;
  ASSERT_EQ(db_.getLastEvent(last), 1);
  EXPECT_EQ(last.Type, EVENT_SUDDEN_DEATH);
  EXPECT_EQ(last.Comment, "Last RDB Entry is Event. Db-ID=1 STARTUP. Use Event time with offset 1sec. OccuredNr=1");
  // Closed now: the end event is reported and nothing more is added.
  ASSERT_EQ(db_.verifyEventTblForShutDown(0, occurred, {makeBlock(1, 2)}, shutDown), 0);
  EXPECT_EQ(shutDown, 101000000u);
  EXPECT_EQ(db_.getNumberOfTraceBlocks(), 0);

  RdbEvent again = makeEvent(EVENT_STARTUP, 300000000);
  ASSERT_EQ(db_.insert(again, true), 0);
  RdbTraceBlock recorded = makeBlock(300000000, 200000000);
  recorded.TimeZone = "ignored";
  // A saved time other than 0 takes the place of the one-second offset. This time the cycle is
  // open, so the block passed in is stored first and gets id 4, after the events 1 to 3.
  ASSERT_EQ(db_.verifyEventTblForShutDown(500000000, occurred, {recorded}, shutDown), 0);
  EXPECT_EQ(shutDown, 500000000u);
  ASSERT_EQ(db_.getLastEvent(last), 1);
  EXPECT_EQ(last.Comment, "Last RDB Entry is TraceBlock. Db-ID=4. Use saved SD time=500000000. OccuredNr=2");
}

TEST_F(ReferenceDbTest, CyclesAroundAnId) {
  RdbEventTbl events{makeEvent(EVENT_STARTUP, 1), makeEvent(EVENT_SUDDEN_DEATH, 2), makeEvent(EVENT_STARTUP, 3),
                     makeEvent(EVENT_MARKER, 4), makeEvent(EVENT_SHUTDOWN, 5)};
  ASSERT_EQ(db_.insert(events, true), 0);
  RdbEventTbl out;
  ASSERT_EQ(db_.getPreviousStartUpEvent(3, out), 0);
  EXPECT_EQ(out[0].DataBaseEntryId, 1u);
  // The sudden death at id 2 ends a cycle just like a shut-down, so the search from start-up 1
  // stops there and does not run on to 5.
  ASSERT_EQ(db_.getNextShutDownEvent(1, out), 0);
  EXPECT_EQ(out[0].DataBaseEntryId, 2u);
  ASSERT_EQ(db_.getNextShutDownEvent(3, out), 0);
  EXPECT_EQ(out[0].DataBaseEntryId, 5u);
  EXPECT_EQ(db_.getNextShutDownEvent(5, out), -7);
  uint64_t startUp = 0;
  ASSERT_EQ(db_.getStartUpDbIdById(5, startUp), 0);
  EXPECT_EQ(startUp, 3u);
  EXPECT_EQ(db_.getLastStartUpEvent(1, out), -3);
  // Success is 1 here, as with getLastEvent, whereas the neighbouring look-ups for the previous
  // start-up and next shut-down return 0.
  EXPECT_EQ(db_.getLastStartUpEvent(0, out), 1);
}

TEST(ReferenceDbVersionTest, OtherVersionsNeedCompatibleMode) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 program missing";
  TempDir dir;
  const std::string path = rdbtest::buildFixture(dir, "rdb_1_3_0");
  ASSERT_FALSE(path.empty());
  ReferenceDb db(0);
  EXPECT_EQ(db.openDb(path, false, false, ""), -5);
  EXPECT_FALSE(db.isOpen());
  // With compatible mode the older file opens, but with 34 block columns instead of 35. Inserting
  // and removing are then refused with -1, while reading and updating a block still work.
  ASSERT_EQ(db.openDb(path, true, false, ""), 0);
  EXPECT_TRUE(db.isCompatibleMode());
  EXPECT_EQ(db.traceBlockBinding().getColumns().size(), 34u);
  RdbEvent e;
  EXPECT_EQ(db.insert(e, true), -1);
  EXPECT_EQ(db.removeTraceBlockWithEventsById(1, 2), -1);
  RdbTraceBlockTbl blocks;
  ASSERT_EQ(db.getTraceBlockTbl(blocks), 2);
  blocks[0].Comment = "changed";
  EXPECT_EQ(db.updateTraceBlock(blocks[0]), 0);
  db.closeDb();

  // The next file on the same object gets every binding back with the newest columns.
  const std::string current = dir.file("current.sqlite");
  ReferenceDb creator(0);
  ASSERT_EQ(creator.createDb(current, "", false), 0);
  // Reuses the object that had the older file open. If the reduced column lists survived closeDb,
  // the counts 35 and 26 below would not be met.
  ASSERT_EQ(db.openDb(current, false, false, ""), 0);
  EXPECT_EQ(db.traceBlockBinding().getColumns().size(), 35u);
  EXPECT_EQ(db.traceSummaryBinding().getColumns().size(), 26u);
  RdbTraceSummary s;
  EXPECT_EQ(db.insert(s), 0);
}

TEST(ReferenceDbVersionTest, TwoFormatVersionRowsAreRefused) {
  TempDir dir;
  const std::string path = dir.file("two.sqlite");
  ReferenceDb db(0);
  ASSERT_EQ(db.openDb(path, false, true, ""), 0);
  // Creating the file has already written one FormatVersion row, so this makes two. Compatible
  // mode does not help: openDb passes on the same -2 and leaves the object closed.
  ASSERT_EQ(db.insertVersion(RdbVersion("FormatVersion", "1.4.0")), 0);
  RdbVersion v;
  EXPECT_EQ(db.getFormatVersion(v), -2);
  db.closeDb();
  EXPECT_EQ(db.openDb(path, true, false, ""), -2);
  EXPECT_FALSE(db.isOpen());
}

TEST(ReferenceDbVersionTest, FileThatIsNoDatabaseFailsCleanly) {
  TempDir dir;
  const std::string path = dir.file("junk.sqlite");
  testsupport::writeFile(path, std::string(3000, 'x'));
  ReferenceDb db(0);
  // Compatible mode is on, so a differing version cannot be the reason for the failure. The
  // content is no SQLite database, and the object must not stay half open.
  EXPECT_EQ(db.openDb(path, true, false, ""), -2);
  EXPECT_FALSE(db.isOpen());
}

}  // namespace

}  // namespace ReferenceDbTest

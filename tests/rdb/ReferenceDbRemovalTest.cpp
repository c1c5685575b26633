/*
 * Runs the removal methods of ReferenceDb against a small prepared database and counts which
 * blocks, events and summaries are left. The fixture fills a fresh SQLite file before a test
 * starts, with fixed ids and times, so the expected counts follow from the rows it writes. A
 * closed cycle loses its start-up, shut-down and summary once its last block goes, while a cycle
 * without a shut-down keeps its events.
 */
#include <gtest/gtest.h>

#include "rdb/ReferenceDb.h"
#include "support/TempDir.h"

namespace ReferenceDbRemovalTest {

namespace {

using testsupport::TempDir;

// A cycle STARTUP(1), blocks 2 and 3, MARKER(4) inside block 2's span, SHUTDOWN(5), its
// summary, then an open cycle STARTUP(7) with block 8.
class RemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_.openDb(dir_.file("rdb.sqlite"), false, true, ""), 0);
    addEvent(1, EVENT_STARTUP, 100);
    addBlock(2, "data/", "b2.qdt", 110, 150, 12);
    addBlock(3, "data/", "b3.qdt", 150, 190, 13);
    addEvent(4, EVENT_MARKER, 120);
    addEvent(5, EVENT_SHUTDOWN, 200);
    RdbTraceSummary s;
    s.StartUpDbIdLink = 1;
    RdbTraceSummaryTbl list{s};
    ASSERT_EQ(db_.insert(list, false), 0);
    addEvent(7, EVENT_STARTUP, 300);
    addBlock(8, "data/", "b8.qdt", 310, 350, 18);
  }
  void addEvent(uint64_t id, eventid_t type, uint64_t time) {
    RdbEvent e;
    e.DataBaseEntryId = id;
    e.Type = type;
    e.EventTimeUTC = time;
    // The false keeps the id set above instead of having one assigned. A failing ASSERT leaves
    // just this helper, so the test body would still go on.
    ASSERT_EQ(db_.insert(e, false), 0);
  }
  void addBlock(uint64_t id, const std::string& path, const std::string& name, uint64_t start, uint64_t end,
                uint64_t blockNumber) {
    RdbTraceBlock b;
    b.DataBaseEntryId = id;
    b.FilePath = path;
    b.FileName = name;
    b.DataStartTimeUTC = start;
    b.DataEndTimeUTC = end;
    b.BlockNumber = blockNumber;
    ASSERT_EQ(db_.insert(b, false), 0);
  }
  int32_t events() {
    RdbEventTbl list;
    return db_.getEventTbl(list);
  }
  int32_t summaries() {
    RdbTraceSummaryTbl list;
    return db_.getTraceSummaryTbl(list);
  }

  TempDir dir_;
  ReferenceDb db_{0};
};

TEST_F(RemovalTest, LastBlockOfACycleTakesItsEventsAndSummary) {
  RdbTraceBlock removed;
  uint64_t startUp = 0;
  uint64_t shutDown = 0;
  ASSERT_EQ(db_.removeTraceBlockWithEvents("data/", "b2.qdt", removed, startUp, shutDown, false), 0);
  EXPECT_EQ(removed.DataBaseEntryId, 2u);
  EXPECT_EQ(events(), 3);  // the marker inside block 2 went
  EXPECT_EQ(summaries(), 1);
  ASSERT_EQ(db_.removeTraceBlockWithEvents("data/", "b3.qdt", removed, startUp, shutDown, false), 0);
  EXPECT_EQ(startUp, 1u);
  EXPECT_EQ(shutDown, 5u);
  EXPECT_EQ(events(), 1);  // only the open cycle's start-up is left
  EXPECT_EQ(summaries(), 0);
}

TEST_F(RemovalTest, OpenCycleKeepsItsEvents) {
  RdbTraceBlock removed;
  uint64_t startUp = 0;
  uint64_t shutDown = 0;
  EXPECT_EQ(db_.removeTraceBlockWithEvents("data/", "b8.qdt", removed, startUp, shutDown, false), 0);
  EXPECT_EQ(events(), 4);
}

TEST_F(RemovalTest, SelectionMustNameOneBlock) {
  RdbTraceBlock removed;
  uint64_t startUp = 0;
  uint64_t shutDown = 0;
  // As a LIKE pattern, b% would match three blocks. Several matches and no match both give -4, and
  // the count of 3 below shows that nothing was deleted.
  EXPECT_EQ(db_.removeTraceBlockWithEvents("data/", "b%", removed, startUp, shutDown, false), -4);
  EXPECT_EQ(db_.removeTraceBlockWithEvents("data/", "none", removed, startUp, shutDown, false), -4);
  RdbTraceBlockTbl list;
  EXPECT_EQ(db_.removeTraceBlock("data/", "b%", list), -4);
  EXPECT_EQ(db_.getNumberOfTraceBlocks(), 3);
  EXPECT_EQ(db_.removeTraceBlock("data/", "b3.qdt", list), 0);
  EXPECT_EQ(db_.getNumberOfTraceBlocks(), 2);
  uint64_t count = 0;
  // Start-up 5 after shut-down 1 is a reversed range, which is refused with -4.
  startUp = 5;
  shutDown = 1;
  EXPECT_EQ(db_.removeEventsForTraceBlock(list[0], startUp, shutDown, count, true, true), -4);
}

TEST_F(RemovalTest, FileSetsByBlockNumberRanges) {
  RdbTraceBlockTbl collected;
  // The folder is given without the slash it is stored with, and both ends of 12 to 13 count, so
  // blocks 2 and 3 go.
  EXPECT_EQ(db_.removeTraceBlockSetWithCycles("data", {{12, 13}}, collected), 0);
  EXPECT_EQ(collected.size(), 2u);
  EXPECT_EQ(events(), 1);
  EXPECT_EQ(summaries(), 0);
  RdbTraceBlockTbl none;
  EXPECT_EQ(db_.removeTraceBlockSetWithCycles("data", {{40, 41}}, none), 0);
  EXPECT_EQ(db_.getNumberOfTraceBlocks(), 1);
}

TEST_F(RemovalTest, FolderWildcardsAreLiteral) {
  // Read as a LIKE pattern, d_ta%/ matches data/ as well, and the range 12 to 30 also covers the
  // numbers 12, 13 and 18 used there. The folder text alone keeps those blocks out.
  addBlock(20, "d_ta%/", "x.qdt", 1, 2, 30);
  RdbTraceBlockTbl collected;
  // "d_ta%" must not reach the blocks of "data/".
  EXPECT_EQ(db_.removeTraceBlockSetWithCycles("d_ta%", {{12, 30}}, collected), 0);
  ASSERT_EQ(collected.size(), 1u);
  EXPECT_EQ(collected[0].DataBaseEntryId, 20u);
  EXPECT_EQ(db_.getNumberOfTraceBlocks(), 3);
}

TEST_F(RemovalTest, RemovalByIdRange) {
  // Start-up 1 lies outside 2 to 5, yet it goes with its cycle, which has no block left. Event 7
  // remains.
  ASSERT_EQ(db_.removeTraceBlockWithEventsById(2, 5), 0);
  EXPECT_EQ(db_.getNumberOfTraceBlocks(), 1);
  EXPECT_EQ(events(), 1);
  EXPECT_EQ(summaries(), 0);
}

TEST_F(RemovalTest, RemovalByFolderAndNumber) {
  RdbTraceBlockTbl removed;
  // Block 2 still belongs to the cycle, so the four events stay.
  ASSERT_EQ(db_.removeTraceBlockTbl("data", 13, removed), 0);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].FileName, "b3.qdt");
  EXPECT_EQ(events(), 4);
}

}  // namespace

}  // namespace ReferenceDbRemovalTest

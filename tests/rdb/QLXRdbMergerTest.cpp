#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rdb/QLXRdbMerger.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/RdbTestSupport.h"
#include "rdb/RdbWrapper.h"
#include "support/TempDir.h"

namespace QLXRdbMergerTest {

namespace {

using testsupport::TempDir;

RdbEvent ev(uint64_t id, eventid_t type, uint64_t time, const std::string& comment = "", uint16_t index = 0) {
  RdbEvent e;
  e.DataBaseEntryId = id;
  e.Type = type;
  e.EventTimeUTC = time;
  e.Comment = comment;
  e.TypeIndex = index;
  return e;
}

RdbTraceBlock blk(uint64_t id, uint64_t start, uint64_t end, const std::string& module = "CAN_1",
                  const std::string& comment = "n/a") {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.DataStartTimeUTC = start;
  b.DataEndTimeUTC = end;
  b.LoggerModuleName = RdbText(module);
  b.FileName = "b" + std::to_string(id);
  b.Comment = RdbText(comment);
  b.DataFileSize = 100;
  return b;
}

QLXTblEntry entry(int32_t mbnr) {
  QLXTblEntry e;
  e.Mainboardnumber = mbnr;
  e.Name = "logger" + std::to_string(mbnr);
  e.IP = "127.0.0." + std::to_string(mbnr);
  return e;
}

// Members with their wrappers; merges them and reads the result back.
class Cluster {
 public:
  RdbWrapper& add(const RdbTraceBlockTbl& blocks, const RdbEventTbl& events) {
    wrappers_.push_back(std::make_unique<RdbWrapper>(nullptr));
    wrappers_.back()->setTables(blocks, events);
    return *wrappers_.back();
  }
  // onStart runs when the merge has made its file and starts to fill it.
  bool merge(const std::string& path, const std::string& firmware = "4.2.0.710",
             const std::function<void()>& onStart = {}) {
    QLXRdbMerger merger(path, [this, &onStart](const std::string& text) {
      status_ += text;
      if (onStart) onStart();
    });
    for (size_t i = 0; i < wrappers_.size(); ++i) merger.addMember(entry(static_cast<int32_t>(i + 1)), wrappers_[i].get());
    return merger.writeMergedRdb(firmware);
  }
  RdbWrapper& member(size_t i) { return *wrappers_[i]; }
  const std::string& status() const { return status_; }

 private:
  std::vector<std::unique_ptr<RdbWrapper>> wrappers_;
  std::string status_;
};

// "type@time:comment" per event in id order.
std::string describe(const RdbEventTbl& events) {
  std::string out;
  for (const RdbEvent& e : events) out += std::to_string(e.Type) + "@" + std::to_string(e.EventTimeUTC) + ":" + e.Comment + "\n";
  return out;
}

TEST(QLXRdbMergerTest, SectionRunsFromFirstStartUpToLastShutdown) {
  TempDir dir;
  Cluster c;
  c.add(RdbTraceBlockTbl{blk(2, 100, 500)}, RdbEventTbl{ev(1, EVENT_STARTUP, 100), ev(3, EVENT_SHUTDOWN, 900)});
  c.add(RdbTraceBlockTbl{blk(11, 100, 400), blk(12, 400, 950)},
        RdbEventTbl{ev(10, EVENT_STARTUP, 100), ev(13, EVENT_INFO, 450, "i"), ev(14, EVENT_SHUTDOWN, 950)});
  const std::string path = dir.file("rdb.sqlite");
  ASSERT_TRUE(c.merge(path));
  EXPECT_EQ(c.status(), "Combine databases for QLX");

  QLXRdbWrapper merged(nullptr);
  ASSERT_TRUE(merged.initialiseFromRdbFile(path, false, "", 0));
  EXPECT_EQ(describe(merged.getEventTbl()),
            "1@100:|1\n"
            "5@100:|1|FAKE|OriginalStartupId:1\n"
            "5@100:|2|FAKE|OriginalStartupId:10\n"
            "5@450:i|MBNR|2\n"
            "5@900:|1|FAKE\n"
            "5@950:|2|FAKE\n"
            "2@950:|2\n");
  // Blocks by end time with the events between them; ids in write order, summary last.
  if (rdbtest::haveSqliteCli()) {
    EXPECT_EQ(rdbtest::sqliteCli(path,
                                 "SELECT 'E' || DataBaseEntryId || '@' || EventTimeUTC FROM EventTbl UNION ALL "
                                 "SELECT 'B' || DataBaseEntryId || ':' || LoggerModuleName FROM TraceBlockTbl UNION ALL "
                                 "SELECT 'S' || DataBaseEntryId || '>' || StartUpDbIdLink || '/' || AllDataFileSize "
                                 "FROM TraceSummaryTbl ORDER BY 1;"),
              "B4:CAN_1|2\nB6:CAN_1|1\nB9:CAN_1|2\nE10@950\nE1@100\nE2@100\nE3@100\nE5@450\nE7@900\nE8@950\n"
              "S11>1/300\n");
    EXPECT_EQ(rdbtest::sqliteCli(path, "SELECT Mainboardnumber, IP FROM QLXTbl;"), "1|127.0.0.1\n2|127.0.0.2\n");
  }
  const RdbTraceBlockTbl blocks = merged.getTraceBlockTbl();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].getMemberIndex(), 2);
  EXPECT_EQ(blocks[1].getMemberIndex(), 1);
}

TEST(QLXRdbMergerTest, SlaveOffsetShiftsEventsAndBlocks) {
  TempDir dir;
  Cluster c;
  c.add(RdbTraceBlockTbl{blk(2, 100, 2000)}, RdbEventTbl{ev(1, EVENT_STARTUP, 100), ev(3, EVENT_SHUTDOWN, 5000)});
  RdbWrapper& slave = c.add(
      RdbTraceBlockTbl{blk(4, 300, 400, "CAN_2", "x"), blk(5, 400, 500, "RCPalmoServer"), blk(6, 500, 600)},
      RdbEventTbl{ev(1, EVENT_STARTUP, 100), ev(2, EVENT_INFO, 150, "early"), ev(3, EVENT_QLX_SLAVE_OFFSET, 200, "2|-5|t"),
                  ev(7, EVENT_INFO, 700, "late"), ev(8, EVENT_SHUTDOWN, 800)});
  const auto before = slave.getEventTblPtr();
  const std::string path = dir.file("rdb.sqlite");
  ASSERT_TRUE(c.merge(path));
  // The member's earlier list is untouched; its current one carries the tags.
  EXPECT_EQ((*before)[1].Comment, "early");
  EXPECT_EQ(slave.getEventTbl()[1].Comment, "early|MBNR|2");

  QLXRdbWrapper merged(nullptr);
  ASSERT_TRUE(merged.initialiseFromRdbFile(path, false, "", 0));
  const std::string events = describe(merged.getEventTbl());
  EXPECT_NE(events.find("5@145:early|MBNR|2\n"), std::string::npos) << events;
  EXPECT_NE(events.find("5@695:late|MBNR|2\n"), std::string::npos) << events;
  // The start-up before the offset event moves too, and becomes the cluster's start-up.
  EXPECT_EQ(events.find("1@95:|2\n"), 0u) << events;
  EXPECT_NE(events.find("5@795:|2|FAKE\n"), std::string::npos) << events;
  // The offset event is not stored, and takes no id: the ids run on without a gap.
  const RdbEventTbl stored = merged.getEventTbl();
  for (const RdbEvent& e : stored) EXPECT_NE(e.Type, EVENT_QLX_SLAVE_OFFSET) << events;
  std::set<uint64_t> ids;
  for (const RdbEvent& e : stored) ids.insert(e.DataBaseEntryId);
  for (const RdbTraceBlock& b : merged.getTraceBlockTbl()) ids.insert(b.DataBaseEntryId);
  for (const RdbTraceSummary& s : merged.getTraceSummaryTbl()) ids.insert(s.DataBaseEntryId);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(*ids.rbegin() - *ids.begin() + 1, ids.size()) << events;
  const struct {
    const char* module;
    uint64_t start;
    const char* comment;
    int64_t offset;
  } expected[] = {
      {"CAN_2|2", 295, "*x*qlxOffset|-5", -5},
      {"RCPalmoServer|2", 400, "qlxOffset|-5", -5},  // times kept; the offset read from the tag
      {"CAN_1|2", 495, "qlxOffset|-5", -5},
  };
  for (const auto& x : expected) {
    SCOPED_TRACE(x.module);
    bool found = false;
    for (const RdbTraceBlock& b : merged.getTraceBlockTbl()) {
      if (b.LoggerModuleName.str() != x.module) continue;
      found = true;
      EXPECT_EQ(b.DataStartTimeUTC, x.start);
      EXPECT_EQ(b.Comment.str(), x.comment);
      EXPECT_EQ(b.getQlxTimeOffset(), x.offset);  // the sign survives the file
    }
    EXPECT_TRUE(found);
  }
}

TEST(QLXRdbMergerTest, DuplicatesAndMarkers) {
  TempDir dir;
  Cluster c;
  RdbEvent gps = ev(4, EVENT_MARKER, 300, "1A", 3);
  gps.GPSPos = "N1 E2";
  c.add({}, RdbEventTbl{ev(1, EVENT_INFO, 50, "before"), ev(2, EVENT_STARTUP, 100), ev(3, EVENT_MARKER, 300, "1A", 5),
                        ev(5, EVENT_INFO, 400, "a"), ev(6, EVENT_MARKER, 600, "2B", 6), ev(7, EVENT_SHUTDOWN, 900)});
  c.add({}, RdbEventTbl{ev(1, EVENT_STARTUP, 100), gps, ev(5, EVENT_INFO, 1300, "b"), ev(6, EVENT_SHUTDOWN, 900)});
  c.add({}, RdbEventTbl{ev(1, EVENT_STARTUP, 100), ev(2, EVENT_MARKER, 300, "1A", 9), ev(3, EVENT_INFO, 1401, "c"),
                        ev(4, EVENT_SHUTDOWN, 900)});
  const std::string path = dir.file("rdb.sqlite");
  ASSERT_TRUE(c.merge(path, "2.3.0.79"));
  QLXRdbWrapper merged(nullptr);
  ASSERT_TRUE(merged.initialiseFromRdbFile(path, false, "", 0));
  std::vector<RdbEvent> markers;
  std::string infos;
  for (const RdbEvent& e : merged.getEventTbl()) {
    if (e.Type == EVENT_MARKER) markers.push_back(e);
    if (e.Type == EVENT_INFO && e.Comment.find("FAKE") == std::string::npos) infos += e.Comment + ";";
  }
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0].GPSPos, "N1 E2");
  // Old firmware: renumbered in time order from the highest first marker number (5, 3, 9).
  EXPECT_EQ(markers[0].TypeIndex, 9);
  EXPECT_EQ(markers[1].TypeIndex, 10);
  // "b" and "c" lie 101 us apart: one is dropped; "before" precedes every start-up.
  EXPECT_EQ(infos, "a|MBNR|1;b|MBNR|2;");
}

TEST(QLXRdbMergerTest, NewFirmwareKeepsMarkerNumbersAndCloseEventsStay) {
  TempDir dir;
  Cluster c;
  c.add({}, RdbEventTbl{ev(1, EVENT_STARTUP, 100), ev(2, EVENT_MARKER, 300, "1", 5), ev(3, EVENT_INFO, 400, "a"),
                        ev(4, EVENT_INFO, 1401, "b"), ev(5, EVENT_SHUTDOWN, 9000)});
  c.add({}, RdbEventTbl{ev(1, EVENT_STARTUP, 100), ev(2, EVENT_MARKER, 300, "2", 3), ev(6, EVENT_SHUTDOWN, 9000)});
  const std::string path = dir.file("rdb.sqlite");
  ASSERT_TRUE(c.merge(path, "2.3.0.80"));
  QLXRdbWrapper merged(nullptr);
  ASSERT_TRUE(merged.initialiseFromRdbFile(path, false, "", 0));
  std::string seen;
  for (const RdbEvent& e : merged.getEventTbl()) {
    if (e.Type == EVENT_MARKER) seen += "M" + std::to_string(e.TypeIndex) + " ";
    if (e.Type == EVENT_INFO && e.Comment.find("FAKE") == std::string::npos) seen += e.Comment + " ";
  }
  EXPECT_EQ(seen, "M5 M3 a|MBNR|1 b|MBNR|1 ");
}

TEST(QLXRdbMergerTest, UnendedSectionIsWrittenWhole) {
  TempDir dir;
  Cluster c;
  c.add(RdbTraceBlockTbl{blk(2, 100, 200), blk(4, 300, 400)},
        RdbEventTbl{ev(1, EVENT_STARTUP, 100), ev(3, EVENT_SUDDEN_DEATH, 250), ev(5, EVENT_INFO, 500, "after")});
  const std::string path = dir.file("rdb.sqlite");
  ASSERT_TRUE(c.merge(path));
  QLXRdbWrapper merged(nullptr);
  ASSERT_TRUE(merged.initialiseFromRdbFile(path, false, "", 0));
  EXPECT_NE(describe(merged.getEventTbl()).find("after|MBNR|1"), std::string::npos);
  EXPECT_EQ(merged.getTraceBlockTbl().size(), 2u);
  const RdbTraceSummaryTbl summaries = merged.getTraceSummaryTbl();
  ASSERT_EQ(summaries.size(), 2u);
  // The trailing part links to the sudden death, by its new id.
  uint64_t deathId = 0;
  for (const RdbEvent& e : merged.getEventTbl())
    if (e.Type == EVENT_SUDDEN_DEATH) deathId = e.DataBaseEntryId;
  EXPECT_EQ(summaries[1].StartUpDbIdLink, deathId);
}

TEST(QLXRdbMergerTest, RefusesWhatItCannotMergeAndKeepsThePreviousFile) {
  TempDir dir;
  const std::string path = dir.file("rdb.sqlite");
  {
    QLXRdbMerger none(path);
    EXPECT_FALSE(none.writeMergedRdb("4.2.0.710"));
  }
  Cluster empty;
  empty.add({}, {});
  EXPECT_FALSE(empty.merge(path));
  Cluster noStart;
  noStart.add({}, RdbEventTbl{ev(1, EVENT_INFO, 5)});
  EXPECT_FALSE(noStart.merge(path));
  EXPECT_FALSE(std::filesystem::exists(path));

  Cluster c;
  c.add(RdbTraceBlockTbl{blk(2, 100, 200)}, RdbEventTbl{ev(1, EVENT_STARTUP, 100), ev(3, EVENT_SHUTDOWN, 300)});
  ASSERT_TRUE(c.merge(path));
  const auto size = std::filesystem::file_size(path);
  // A temporary name that cannot be a file: the merge fails before any member is changed.
  std::filesystem::create_directory(path + ".tmp");
  Cluster d;
  RdbWrapper& w = d.add(RdbTraceBlockTbl{blk(2, 100, 200)}, RdbEventTbl{ev(1, EVENT_STARTUP, 100)});
  EXPECT_FALSE(d.merge(path));
  EXPECT_EQ(w.getEventTbl()[0].Comment, "");
  EXPECT_EQ(std::filesystem::file_size(path), size);
  QLXRdbWrapper merged(nullptr);
  ASSERT_TRUE(merged.initialiseFromRdbFile(path, false, "", 0));
  EXPECT_EQ(merged.getTraceBlockTbl().size(), 1u);
}

TEST(QLXRdbMergerTest, FailedRecordFailsTheMergeAndKeepsThePreviousFile) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string path = dir.file("rdb.sqlite");
  auto members = [](Cluster& c) {
    c.add(RdbTraceBlockTbl{blk(2, 100, 200)}, RdbEventTbl{ev(1, EVENT_STARTUP, 100), ev(3, EVENT_SHUTDOWN, 300)});
  };
  Cluster first;
  members(first);
  ASSERT_TRUE(first.merge(path));
  const std::string before = rdbtest::sqliteCli(path, "SELECT count(*) FROM TraceSummaryTbl;");
  ASSERT_EQ(before, "1\n");
  // The summaries cannot be stored in the new file.
  Cluster second;
  members(second);
  EXPECT_FALSE(second.merge(path, "4.2.0.710", [&path] {
    rdbtest::sqliteCli(path + ".tmp", "DROP TABLE TraceSummaryTbl;");
  }));
  EXPECT_EQ(rdbtest::sqliteCli(path, "SELECT count(*) FROM TraceSummaryTbl;"), before);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(QLXRdbMergerTest, CommentParsers) {
  EXPECT_EQ(QLXRdbMerger::parseTimeOffset("3|-250|x"), -250);
  EXPECT_EQ(QLXRdbMerger::parseTimeOffset("3|250"), 250);
  EXPECT_EQ(QLXRdbMerger::parseTimeOffset("250"), 0);
  EXPECT_EQ(QLXRdbMerger::parseMainboardNumber("7|x"), 7);
  EXPECT_EQ(QLXRdbMerger::parseMainboardNumber("x|7"), 0);
  EXPECT_EQ(QLXRdbMerger::parseMainboardNumber("7"), -1);
  EXPECT_EQ(QLXRdbMerger::eventKey(ev(1, EVENT_MARKER, 1000, "1f|2")), 0x1fu);
  EXPECT_EQ(QLXRdbMerger::eventKey(ev(1, EVENT_MARKER, 1000, "0|2")), 1000u);
  EXPECT_EQ(QLXRdbMerger::eventKey(ev(1, EVENT_MARKER, 1000, "zz")), 999u);
  EXPECT_EQ(QLXRdbMerger::eventKey(ev(1, EVENT_START_TESTDRIVE, 1000, "x|a0|y")), 0xa0u);
  EXPECT_EQ(QLXRdbMerger::eventKey(ev(1, EVENT_STOP_TESTDRIVE, 1000, "none")), 999u);
}

}  // namespace

}  // namespace QLXRdbMergerTest

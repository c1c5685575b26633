// The logger events of a download's spans written as one extra trace block: which events are
// taken, how each is written, and the block that names the file. The files are read back by
// the independent trace-file reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "clientops/PseudoEventBlock.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbWrapper.h"
#include "support/TempDir.h"

namespace pseudoeventtest {

// Times in the tables are microseconds: at(1500) is kBase + 1'500'000. The tests speak in
// milliseconds after kBase, and readBack subtracts kBase and divides by 1000 to come back to the
// same figures.
constexpr uint64_t kBase = 1'700'000'000'000'000ull;
uint64_t at(uint64_t ms) { return kBase + ms * 1000; }

RdbEvent event(uint64_t id, eventid_t type, uint64_t ms, uint16_t index = 0) {
  RdbEvent e;
  e.DataBaseEntryId = id;
  e.Type = type;
  e.EventTimeUTC = at(ms);
  e.EventTimeZone = "CET-1CEST";
  e.TypeIndex = index;
  e.Comment = "e" + std::to_string(id);
  return e;
}

RdbTraceBlock block(uint64_t id, uint64_t startMs, uint64_t endMs) {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.TraceEntryId = id;
  b.LoggerModuleName = "CAN_1";
  b.FilePath = "can/";
  b.FileName = "b" + std::to_string(id) + ".qdt";
  b.DataStartTimeUTC = at(startMs);
  b.DataEndTimeUTC = at(endMs);
  return b;
}

// What the reader found after the leading records, one word per record: "NG<type>",
// "STARTUP", "SHUTDOWN", "MARKER<number>", each with "@" and its time in ms after kBase; and
// the offset of the end record.
struct ReadBack {
  std::vector<std::string> records;
  uint64_t endOffset = 0;
};

// Runs the reader script on the file and turns its output into short words that a test can compare
// as one list. A failing script is recorded with EXPECT, since gtest's ASSERT macros need a
// function returning void; parsing then goes on with whatever was printed.
ReadBack readBack(const testsupport::TempDir& dir, const std::string& path) {
  std::string out;
  EXPECT_EQ(testsupport::runPython(dir, "'" KRNX_QDTREAD_SCRIPT "' '" + path + "'", &out), 0) << out;
  ReadBack result;
  bool leading = true;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string kind, id, hex;
    uint64_t offset = 0, flags = 0, rel = 0, abs = 0;
    in >> kind;
    if (kind != "record") continue;
    in >> offset >> id >> flags >> rel >> abs >> hex;
    // These records are skipped wherever they stand, before the check for the closing record, so
    // they can neither end the leading part nor appear in the result.
    if (id == "0088") continue;
    if (id == "00ff") {
      result.endOffset = offset;
      continue;
    }
    if (leading) {
      // The system record that closes the leading records.
      EXPECT_EQ(id, "0080");
      EXPECT_EQ(hex.substr(0, 2), "0e");
      leading = false;
      continue;
    }
    // Unsigned arithmetic: a time before kBase wraps to a huge figure and so cannot match an
    // expected one. Fractions of a millisecond are dropped.
    const std::string when = "@" + std::to_string((abs - kBase) / 1000);
    // Two hex digits make one payload byte. The first byte tells this record from others with id
    // 0080, the second is the event type: 0f0b reads as 0x0b, giving NG11.
    if (id == "0080" && hex.substr(0, 2) == "0f") {
      result.records.push_back("NG" + std::to_string(std::stoi(hex.substr(2, 2), nullptr, 16)) + when);
    } else if (id == "0085") {
      result.records.push_back("STARTUP" + when);
    } else if (id == "0086") {
      result.records.push_back("SHUTDOWN" + when);
    } else if (id == "0000") {
      // The first two payload bytes, high byte first, are the marker number: 0007 gives MARKER7.
      result.records.push_back("MARKER" + std::to_string(std::stoi(hex.substr(0, 4), nullptr, 16)) + when);
    } else {
      result.records.push_back("?" + id);
    }
  }
  return result;
}

// Two recording sessions of one logger. A block gets its id when it is closed, so a marker set
// while a block records has a smaller id than that block.
class PseudoEventBlockTest : public ::testing::Test {
 protected:
  // Ids 1 to 7 at 1000 to 3000 ms are the first session, ids 8 to 10 at 5000 to 6000 ms the
  // second, which ends by sudden death instead of shutdown. Marker 2 at 1500 ms lies in block 3,
  // marker 5 at 2800 ms in block 6.
  void SetUp() override {
    blocks_ = RdbTraceBlockTbl{};
    blocks_.push_back(block(3, 1000, 2000));
    blocks_.push_back(block(6, 2000, 3000));
    blocks_.push_back(block(9, 5000, 6000));
    RdbEventTbl events;
    events.push_back(event(1, EVENT_STARTUP, 1000));
    events.push_back(event(2, EVENT_MARKER, 1500, 7));
    events.push_back(event(4, EVENT_INFO, 2500));
    events.push_back(event(5, EVENT_MARKER, 2800, 9));
    events.push_back(event(7, EVENT_SHUTDOWN, 3000));
    events.push_back(event(8, EVENT_STARTUP, 5000));
    events.push_back(event(10, EVENT_SUDDEN_DEATH, 6000));
    rdb_.setTables(blocks_, events);
  }

  RdbTraceBlockTbl selected(std::vector<uint64_t> ids) const {
    RdbTraceBlockTbl out;
    for (const RdbTraceBlock& b : blocks_)
      for (uint64_t id : ids)
        if (b.DataBaseEntryId == id) out.push_back(b);
    return out;
  }

  testsupport::TempDir dir_;
  RdbWrapper rdb_{nullptr};
  RdbTraceBlockTbl blocks_;
};

TEST_F(PseudoEventBlockTest, SpansGiveTheirEventsAndTheSessionsBoundsInIdOrder) {
  auto time = [](uint64_t a, uint64_t b) { return DataSpan{DataSpan::kTimeSpan, at(a), at(b), 0}; };
  auto ids = [](uint64_t a, uint64_t b) { return DataSpan{DataSpan::kIdRange, a, b, 0}; };
  struct Case {
    const char* name;
    std::vector<DataSpan> spans;
    std::vector<uint64_t> selected;
    std::vector<std::string> records;
  };
  // NG1 is a start-up, NG2 a shutdown, NG3 a marker, NG5 an information event, NG11 a sudden
  // death. In the third case ids 1 to 5 take both markers, but marker 5 at 2800 ms lies past block
  // 3, which ends at 2000 ms, and is dropped; info event 4 at 2500 ms is past it too and is still
  // written. Shutdown 7 is outside the span and is borrowed, so it has no SHUTDOWN record. In the
  // fourth case event 7 is in both spans, and the second start-up gives NG1 without a STARTUP
  // record.
  const std::vector<Case> cases = {
      {"a span from start-up to shutdown takes no session events",
       {time(1000, 3000)},
       {3, 6},
       {"NG1@1000", "STARTUP@1000", "NG3@1500", "MARKER7@1500", "NG5@2500", "NG3@2800", "MARKER9@2800", "NG2@3000",
        "SHUTDOWN@3000"}},
      {"a span inside a session without events borrows its bounds as event records only",
       {time(1600, 1900)},
       {3},
       {"NG1@1000", "NG2@3000"}},
      {"a marker outside every selected block gives nothing",
       {ids(1, 5)},
       {3},
       {"NG1@1000", "STARTUP@1000", "NG3@1500", "MARKER7@1500", "NG5@2500", "NG2@3000"}},
      {"an event of two spans is written once; a sudden death ends like a shutdown",
       {time(1000, 3000), ids(7, 10)},
       {3, 6, 9},
       {"NG1@1000", "STARTUP@1000", "NG3@1500", "MARKER7@1500", "NG5@2500", "NG3@2800", "MARKER9@2800", "NG2@3000",
        "SHUTDOWN@3000", "NG1@5000", "NG11@6000", "SHUTDOWN@6000"}},
      {"spans of other types select nothing", {DataSpan{7, 0, ~0ull, 0}}, {3, 6, 9}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RdbTraceBlockTbl table = PseudoEventBlock::build(rdb_, c.spans, selected(c.selected), dir_.str());
    ASSERT_EQ(table.size(), 1u);
    const RdbTraceBlock& b = table.front();
    const std::string path = b.FilePath.str() + b.FileName;
    ASSERT_TRUE(std::filesystem::exists(path));
    // With nothing selected a block and its file still come back, but with size 0; the reader is
    // not run on it.
    if (c.records.empty()) {
      EXPECT_EQ(b.DataFileSize, 0u);
      continue;
    }
    const ReadBack back = readBack(dir_, path);
    EXPECT_EQ(back.records, c.records);
    // The sizes stop before the end record that closing added.
    EXPECT_EQ(b.DataFileSize, back.endOffset);
    EXPECT_EQ(b.DataSize, back.endOffset);
    EXPECT_LT(b.DataFileSize, std::filesystem::file_size(path));
  }
}

TEST_F(PseudoEventBlockTest, TheBlockNamesItsLocalFile) {
  const RdbTraceBlockTbl table =
      PseudoEventBlock::build(rdb_, {DataSpan{DataSpan::kIdRange, 1, 7, 0}}, selected({3, 6}), dir_.str());
  ASSERT_EQ(table.size(), 1u);
  const RdbTraceBlock& b = table.front();
  EXPECT_EQ(b.LoggerModuleName.str(), "pseudoEventBlock");
  EXPECT_EQ(b.FilePath.str(), dir_.str() + "/");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(b.FileName.rfind("eventsBlock", 0), 0u) << b.FileName;
  EXPECT_EQ(std::filesystem::path(b.FileName).extension(), ".qdt");
  EXPECT_EQ(b.FileName.find('/'), std::string::npos);
  EXPECT_EQ(b.CfgBackupFile.str(), "Pseudo");
  EXPECT_EQ(b.TimeZone.str(), "CET-1CEST");
  EXPECT_FALSE(b.getLssFlag());
  // Two builds never share a file.
  const RdbTraceBlockTbl second =
      PseudoEventBlock::build(rdb_, {DataSpan{DataSpan::kIdRange, 1, 7, 0}}, selected({3, 6}), dir_.str());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second.front().FileName, b.FileName);
}

TEST_F(PseudoEventBlockTest, FlagsChooseWhatEachEventWrites) {
  RdbEventTbl events;
  events.push_back(event(1, EVENT_STARTUP, 1000));
  events.push_back(event(2, EVENT_MARKER, 1500, 4));
  events.push_back(event(3, EVENT_SUDDEN_DEATH, 1600));
  events.push_back(event(4, EVENT_SHUTDOWN, 1700));
  // Per event id: the first flag asks for the event record, the second for the start-up, shutdown
  // or marker record. Event 2 thus gives NG3 without MARKER4, and event 4, which has no entry,
  // gives nothing.
  const PseudoEventBlock::Flags flags = {{1, {false, true}}, {2, {true, false}}, {3, {false, true}}};
  const RdbTraceBlockTbl table = PseudoEventBlock::write(events, flags, dir_.str());
  ASSERT_EQ(table.size(), 1u);
  const ReadBack back = readBack(dir_, table.front().FilePath.str() + table.front().FileName);
  EXPECT_EQ(back.records, (std::vector<std::string>{"STARTUP@1000", "NG3@1500", "SHUTDOWN@1600"}));
}

TEST_F(PseudoEventBlockTest, AFolderThatCannotHoldTheFileGivesNoBlock) {
  RdbEventTbl events;
  events.push_back(event(1, EVENT_STARTUP, 1000));
  // The parent folder does not exist and both flags are set, so the empty table comes from the
  // file that could not be created, not from a lack of events.
  EXPECT_TRUE(PseudoEventBlock::write(events, {{1, {true, true}}}, dir_.file("missing/folder")).empty());
}

}  // namespace pseudoeventtest

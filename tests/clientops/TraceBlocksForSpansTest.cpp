// Which trace blocks a download covers: the blocks of the spans from a reference database that
// sqlite3 filled, the start-up periods with NML blocks, the local copies of their backups, and
// the check of the target path's length.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clientops/TraceBlocksForSpans.h"
#include "common/HiddenSettings.h"
#include "common/LogInstance.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbWrapper.h"
#include "support/TempDir.h"

namespace tracespans_test {
namespace {

// The largest id or time, used as the end of a span or period that has none.
constexpr uint64_t kOpenEnd = std::numeric_limits<uint64_t>::max();
// The number given to the database when it is loaded; select() reports it back when a chosen block
// has to come over LSS.
constexpr uint32_t kMainboard = 7;

// Keeps the order and any duplicates, so comparing the ids also checks the sorting and that no
// block is taken twice.
std::vector<uint64_t> idsOf(const RdbTraceBlockTbl& blocks) {
  std::vector<uint64_t> ids;
  for (const RdbTraceBlock& b : blocks) ids.push_back(b.DataBaseEntryId);
  return ids;
}

class TraceBlocksForSpansTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 missing";
    // The tables by our writer, the rows by sqlite3, as a logger's database comes from outside.
    const std::string path = dir_.file("rdb.sqlite");
    {
      // The inner block ends the writer's life before sqlite3 opens the same file.
      RdbWrapper writer(nullptr);
      writer.setTables(RdbTraceBlockTbl{}, RdbEventTbl{});
      ASSERT_TRUE(writer.saveToRdbFile(path, "1.4.0"));
    }
    std::string sql = "BEGIN;";
    struct Row {
      uint64_t id;
      const char* module;
      const char* folder;
      const char* comment;
      uint64_t start, end;
    };
    // Each row covers a rule: 10 and 11 overlap between 1999 and 2000, 15 starts exactly where 11
    // ends, and 13 is the LSS block. 12 and 14 lie within many of the spans, but a module name
    // containing "_corrupt" keeps them out of every selection.
    for (const Row& r : std::vector<Row>{{10, "CAN_1", "can/", "n/a", 1000, 2000},
                                         {11, "CAN_1", "can/", "n/a", 1999, 3000},
                                         {12, "CAN_1_corrupt", "can/", "n/a", 1500, 1600},
                                         {13, "lssLogger0", "lss/", "lss0x1f", 2500, 2600},
                                         {14, "a_corrupt_b", "can/", "n/a", 100, 5000},
                                         {15, "CAN_1", "can/", "n/a", 3000, 4000},
                                         {20, "CAN_1", "can/", "n/a", 5000, 6000}})
      sql += "INSERT INTO TraceBlockTbl (DataBaseEntryId, LoggerModuleName, FilePath, FileName, DataStartTimeUTC, "
             "DataEndTimeUTC, Comment) VALUES (" +
             std::to_string(r.id) + ",'" + r.module + "','" + r.folder + "','b" + std::to_string(r.id) + ".qdt'," +
             std::to_string(r.start) + "," + std::to_string(r.end) + ",'" + r.comment + "');";
    sql += "COMMIT;";
    // The SQL passes through the shell inside double quotes, so its own texts may use single
    // quotes only.
    ASSERT_EQ(testsupport::runCommand("sqlite3 '" + path + "' \"" + sql + "\""), 0);
    ASSERT_TRUE(rdb_.initialiseFromRdbFile(path, true, "/var/data/", kMainboard));
    // All seven rows are loaded, the corrupt ones included; leaving those out is the work of
    // select(), not of the database.
    ASSERT_EQ(rdb_.getTraceBlockCount(), 7u);
  }

  testsupport::TempDir dir_;
  LogInstance log_;
  RdbWrapper rdb_{nullptr};
};

TEST_F(TraceBlocksForSpansTest, SpansSelectTheirBlocksOnceInIdOrder) {
  using Switches = TraceBlocksForSpans::DownloadSwitches;
  auto time = [](uint64_t a, uint64_t b) { return DataSpan{DataSpan::kTimeSpan, a, b, 0}; };
  auto ids = [](uint64_t a, uint64_t b) { return DataSpan{DataSpan::kIdRange, a, b, 0}; };
  struct Case {
    const char* name;
    std::vector<DataSpan> spans;
    // The order is FTP, then LSS: {true, false} leaves the LSS block 13 out, {false, true} leaves
    // only that one.
    Switches switches;
    std::vector<uint64_t> expected;
    // The mainboards whose LSS blocks were chosen. It stays empty when block 13 is not in the
    // result.
    std::set<uint32_t> sfp;
  };
  // Time spans are open at both ends: 2000 to 3000 takes neither block 10, which ends at 2000, nor
  // block 15, which starts at 3000. Id spans include both ends. The mixed case names its id span
  // first, yet the result is sorted by id.
  const std::vector<Case> cases = {
      {"overlapping time spans share blocks", {time(1500, 2500), time(1800, 2600)}, {}, {10, 11, 13}, {kMainboard}},
      {"touching a boundary is not overlapping", {time(2000, 3000)}, {}, {11, 13}, {kMainboard}},
      {"an open end", {time(4500, kOpenEnd)}, {}, {20}, {}},
      {"id span includes both ends", {ids(11, 13)}, {}, {11, 13}, {kMainboard}},
      {"id span above every id", {ids(21, 30)}, {}, {}, {}},
      {"id span with start above end", {ids(15, 11)}, {}, {}, {}},
      {"id and time spans mixed", {ids(15, 20), time(1000, 2000)}, {}, {10, 11, 15, 20}, {}},
      {"LSS switched off", {time(1500, 2600)}, {true, false}, {10, 11}, {}},
      {"FTP switched off", {time(1500, 2600)}, {false, true}, {13}, {kMainboard}},
      {"no spans", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // select() fills this set, so each case starts with an empty one.
    std::set<uint32_t> sfp;
    const RdbTraceBlockTbl blocks = TraceBlocksForSpans::select(rdb_, c.spans, c.switches, sfp, log_);
    EXPECT_EQ(idsOf(blocks), c.expected);
    EXPECT_EQ(sfp, c.sfp);
  }
}

TEST(TraceBlocksForSpansSwitches, HiddenSettingsSwitchBlockKinds) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    const char* file;  // null: no file
    bool ftp, lss;
  };
  // Both kinds are on unless the file clearly says otherwise. A key inside a section is ignored,
  // and a value such as "no" is not understood and keeps the default, while "0" with a Windows
  // line end and "FALSE" in capitals both switch off.
  for (const Case& c : {Case{"no file", nullptr, true, true}, Case{"LSS off", "downloadLSS=false\n", true, false},
                        Case{"FTP off", "downloadFTP=0\r\n", false, true},
                        Case{"in a section only", "[x]\ndownloadFTP=false\n", true, true},
                        Case{"unreadable value", "downloadFTP=no\ndownloadLSS=FALSE\n", true, false}}) {
    SCOPED_TRACE(c.name);
    // A file of its own for each case, so "no file" really finds none.
    const std::string path = dir.file(std::string(c.name) + ".ini");
    if (c.file) testsupport::writeFile(path, c.file);
    setHiddenSettingsFilePath(path);
    const auto switches = TraceBlocksForSpans::readDownloadSwitches();
    EXPECT_EQ(switches.ftp, c.ftp);
    EXPECT_EQ(switches.lss, c.lss);
  }
  // The path is held for the whole process, and the folder it points into disappears with this
  // test.
  setHiddenSettingsFilePath("");
}

// ---- NML start-up periods and backups

RdbTraceBlock nmlBlock(uint64_t id, const std::string& module, const std::string& name, uint32_t mainboard = 7) {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.LoggerModuleName = module;
  b.FilePath = "nml/";
  b.FileName = name;
  b.setDataRootPath("/var/data/");
  // Every block starts out marked as LSS, whatever its module; the backup test relies on this to
  // see which blocks were made local.
  b.setLssFlag(true);
  b.setMemberIndex(static_cast<int32_t>(mainboard));
  return b;
}

RdbEvent event(uint64_t id, eventid_t type) {
  RdbEvent e;
  e.DataBaseEntryId = id;
  e.Type = type;
  return e;
}

TEST(TraceBlocksForSpansNml, PeriodsWithNmlBlocksAreFound) {
  RdbWrapper rdb(nullptr);
  // The blocks fall into three start-up periods by their ids: 2 and 3 after start-up 1, 7 and 8
  // after start-up 6, 12 and 13 after start-up 10. Only the first and the last contain an fpgamnml
  // block.
  const RdbTraceBlockTbl all = {nmlBlock(2, "fpgamnml", "n2.qdt"), nmlBlock(3, "CAN_1", "c3.qdt"),
                                nmlBlock(7, "lssLogger0", "l7.qdt"), nmlBlock(8, "CAN_1", "c8.qdt"),
                                nmlBlock(12, "fpgamnml", "n12.qdt"), nmlBlock(13, "CAN_1", "c13.qdt")};
  // No shutdown follows the start-up with id 10, so its period has an open end.
  rdb.setTables(all, RdbEventTbl{event(1, EVENT_STARTUP), event(5, EVENT_SHUTDOWN), event(6, EVENT_STARTUP),
                                 event(9, EVENT_SUDDEN_DEATH), event(10, EVENT_STARTUP)});
  using Periods = std::vector<TraceBlocksForSpans::Period>;
  struct Case {
    const char* name;
    RdbTraceBlockTbl blocks;
    Periods expected;
  };
  // The blocks passed in pick the periods, the database decides whether a period has NML data:
  // block 13 is a CAN block, but its period is found because block 12 lies in it. Block 8 leads to
  // a period that has only an lssLogger0 block, which does not count.
  const std::vector<Case> cases = {
      {"every period", all, {{1, 5}, {10, kOpenEnd}}},
      {"only LSS fallback blocks in the period", {all[3]}, {}},
      {"a start-up without shutdown runs to the largest id", {all[5]}, {{10, kOpenEnd}}},
      {"a block on the start-up id itself is not inside", {nmlBlock(1, "CAN_1", "x")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TraceBlocksForSpans::nmlStartupSpans(rdb, c.blocks), c.expected);
  }
}

TEST(TraceBlocksForSpansNml, BackupsBecomeLocalBlocks) {
  testsupport::TempDir dir;
  LogInstance log;
  std::vector<std::string> asked;
  // Fetches by name: "fail" in the name fails, mainboard 99 has no logger.
  const TraceBlocksForSpans::FetchBlock fetch = [&](const RdbTraceBlock& b, const std::string& target,
                                                    std::string& source) {
    // Noted before any return, so failed fetches and those without a logger are listed too.
    asked.push_back(b.FileName);
    // The three answers of a fetch: 1 for a written file, 0 for a failure, -1 when there is no
    // logger to ask.
    if (b.getMemberIndex() == 99) return -1;
    if (b.FileName.find("fail") != std::string::npos) {
      // On a failure this text becomes the detail of the error, which is why "remote fail" is
      // expected below.
      source = "remote " + b.FileName;
      return 0;
    }
    testsupport::writeFile(target, "backup of " + b.FileName);
    return 1;
  };
  struct Expect {
    uint64_t id;
    std::string fileName;  // after the call
    bool local;
  };
  struct Case {
    const char* name;
    RdbTraceBlockTbl blocks;
    std::vector<std::string> asked;
    std::vector<uint64_t> result;
    std::vector<Expect> after;
    std::vector<std::pair<int32_t, std::string>> errors;
  };
  // Only ids 2 to 20 are handled, so 1 and 30 stay as they are. While an fpgamnml block is in the
  // range, lssLogger0 is not fetched; without one, just the first fallback is tried. A name
  // leading out of the folder is reported without being fetched, a block without a logger is
  // skipped without an error, and so is a fallback that fails.
  const std::vector<Case> cases = {
      {"NML blocks, a failure, a hostile name and a block without logger",
       {nmlBlock(1, "CAN_1", "c.qdt"), nmlBlock(2, "fpgamnml", "n.qdt"), nmlBlock(3, "fpgamnml", "fail"),
        nmlBlock(4, "lssLogger0", "l.qdt"), nmlBlock(5, "fpgamnml", "../evil.qdt"),
        nmlBlock(6, "fpgamnml", "m.qdt", 99), nmlBlock(30, "fpgamnml", "later.qdt")},
       {"n.qdt", "fail", "m.qdt"},
       {2},
       {{1, "c.qdt", false}, {2, "n.bckp", true}, {3, "fail.bckp", true}, {4, "l.qdt", false},
        {5, "../evil.qdt", false}, {6, "m.qdt", false}, {30, "later.qdt", false}},
       {{10, "remote fail"}, {10, "../evil.qdt"}}},
      {"only the fallback", {nmlBlock(2, "lssLogger0", "l.qdt"), nmlBlock(3, "lssLogger0", "l2.qdt")}, {"l.qdt"}, {2},
       {{2, "l.bckp", true}, {3, "l2.qdt", false}}, {}},
      {"a fallback that fails is dropped", {nmlBlock(2, "lssLogger0", "lfail.qdt")}, {"lfail.qdt"}, {},
       {{2, "lfail.qdt", false}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asked.clear();
    // The call changes the blocks in place, so it works on a copy and the case stays constant.
    RdbTraceBlockTbl blocks = c.blocks;
    std::vector<TraceBlocksForSpans::PreparationError> errors;
    const RdbTraceBlockTbl result =
        TraceBlocksForSpans::downloadNmlBackups(blocks, 2, 20, dir.str(), fetch, errors, log);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(idsOf(result), c.result);
    EXPECT_EQ(errors, c.errors);
    for (const Expect& e : c.after) {
      // Looked up by id in the changed table, not in the result: a failed NML block is renamed to
      // "fail.bckp" there, though the result leaves it out.
      const RdbTraceBlock* b = nullptr;
      for (const RdbTraceBlock& x : blocks)
        if (x.DataBaseEntryId == e.id) b = &x;
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->FileName, e.fileName) << e.id;
      // A block that was not made local must still be recognised as LSS, by its own nature or by
      // the flag.
      EXPECT_EQ(b->isLssBlock() || b->getLssFlag(), !e.local) << e.id;
      if (!e.local) continue;
      EXPECT_EQ(b->FilePath.str(), "fpgamnml_backup/");
      EXPECT_NE(b->getEffectiveFileName(), b->FileName);
      const std::string root = b->getDataRootPath();
      // Only the beginning is compared, as the rest of the folder's name is not fixed by the test.
      EXPECT_EQ(root.rfind(dir.str() + "/NML_2_", 0), 0u) << root;
      // The file exists just for the block that was fetched; the failed one has the new name but
      // nothing on disk. A case with a local block therefore needs at least one result.
      if (e.id == c.result.front()) {
        EXPECT_TRUE(std::filesystem::exists(root + "fpgamnml_backup/" + b->FileName));
      }
    }
    for (const RdbTraceBlock& b : result) EXPECT_FALSE(b.getLssFlag());
  }
}

// ---- target path length

TEST(TraceBlocksForSpansPath, TooLongTargetsAskForAShorterOne) {
  struct Case {
    const char* name;
    std::string path;
    int answer;            // -1: never asked
    std::string shorter;   // written by the listener when it answers 1
    // The limit passed to the listener, 152 for a folder and 245 for a zip file, which is also the
    // longest text it may return.
    int askedCapacity;     // 0: not asked
    bool tooLong;
    std::string after;
  };
  // One slash and 151 letters make 152, the longest folder accepted. The zip path below has 1 +
  // 240 + 4 = 245 characters.
  const std::string folder152 = "/" + std::string(151, 'f');
  const std::string zip245 = "/" + std::string(240, 'z') + ".zip";
  // The limit depends on the ending, in either case of letters. After an answer the new text is
  // judged by its own ending: 200 characters without ".zip" exceed the folder limit of 152, so the
  // result is still too long. The path is replaced even then, and the listener is not asked again.
  const std::vector<Case> cases = {
      {"folder of 152", folder152, 0, "", 0, false, folder152},
      {"folder of 153, no answer", folder152 + "g", 0, "", 152, true, folder152 + "g"},
      {"zip of 245", zip245, 0, "", 0, false, zip245},
      {"zip of 245, upper case", "/" + std::string(240, 'z') + ".ZIP", 0, "", 0, false,
       "/" + std::string(240, 'z') + ".ZIP"},
      {"zip of 246", "/a" + zip245.substr(1), 0, "", 245, true, "/a" + zip245.substr(1)},
      {"a shorter folder", folder152 + "g", 1, "/short", 152, false, "/short"},
      {"a shorter zip target, checked as a folder", "/a" + zip245.substr(1), 1, "/" + std::string(199, 'd'), 245,
       true, "/" + std::string(199, 'd')},
      {"a text beyond the buffer is cut", folder152 + "g", 1, std::string(300, 'q'), 152, false,
       std::string(152, 'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.path;
    int asked = 0;
    const bool tooLong = TraceBlocksForSpans::isDownloadPathTooLong(path, [&](char* buffer, int capacity) {
      asked = capacity;
      // The buffer holds one character more than the capacity, for the closing zero, and arrives
      // cleared, so a shorter text needs no terminator of its own.
      for (int i = 0; i <= capacity; ++i) EXPECT_EQ(buffer[i], '\0');
      // Copies up to capacity + 1 characters and so may overwrite the closing zero as well: of 300
      // letters 153 are written, and the path must still end after 152.
      if (c.answer == 1) std::copy_n(c.shorter.begin(), std::min<size_t>(c.shorter.size(), capacity + 1), buffer);
      return c.answer;
    });
    EXPECT_EQ(asked, c.askedCapacity);
    EXPECT_EQ(tooLong, c.tooLong);
    EXPECT_EQ(path, c.after);
  }
}

}  // namespace
}  // namespace tracespans_test

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "rdb/RdbSqlVersionTbl.h"
#include "rdb/RdbTestSupport.h"
#include "rdb/RdbVersionTbl.h"
#include "rdb/Sqlite3Db.h"
#include "support/TempDir.h"

namespace Sqlite3DbTest {

namespace {

using testsupport::TempDir;

class Sqlite3DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("t.sqlite");
    ASSERT_EQ(db_.openDb(path_, false, false), 0);
    ASSERT_EQ(db_.createTable(versions_), 0);
  }
  void insertVersion(const std::string& component) {
    ASSERT_EQ(db_.execute(versions_.getSqlInsertCmd(RdbVersion(component, "1"))), 0);
  }

  TempDir dir_;
  std::string path_;
  Sqlite3Db db_{0};
  RdbSqlVersionTbl versions_{""};
};

TEST_F(Sqlite3DbTest, OpenTwiceKeepsConnectionAndCountsRows) {
  EXPECT_EQ(db_.openDb(path_, false, false), 0);
  EXPECT_EQ(db_.getRowsCount("VersionTbl"), 0);
  EXPECT_EQ(db_.getMaxValue("VersionEntryId", "VersionTbl"), -4);
  insertVersion("a");
  insertVersion("b");
  EXPECT_EQ(db_.getRowsCount("VersionTbl"), 2);
  EXPECT_EQ(db_.getMaxValue("VersionEntryId", "VersionTbl"), 2);
  EXPECT_EQ(db_.setUpTblFormat(versions_), 3);
}

TEST_F(Sqlite3DbTest, NestedTransactionsCommitWithTheOuterScope) {
  {
    TransactionScope outer(db_);
    {
      TransactionScope inner(db_);
      insertVersion("a");
    }
    // Still inside the outer transaction: another connection does not see the row yet.
    Sqlite3Db other(0);
    ASSERT_EQ(other.openDb(path_, true, false), 0);
    EXPECT_EQ(other.getRowsCount("VersionTbl"), 0);
  }
  Sqlite3Db other(0);
  ASSERT_EQ(other.openDb(path_, true, false), 0);
  EXPECT_EQ(other.getRowsCount("VersionTbl"), 1);
  EXPECT_EQ(db_.sqlCommit(), 0);
}

TEST_F(Sqlite3DbTest, TableReadsKeepTheListOnFailure) {
  insertVersion("O'Brien");
  RdbVersionTbl list(3);
  EXPECT_EQ(db_.getTbl(SqlCommand("SELECT * FROM NoSuchTable"), list, versions_), -2);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(db_.getTbl(SqlCommand("SELECT * FROM VersionTbl WHERE Component=?", {SqlValue::text("O'Brien")}), list,
                       versions_),
            1);
  EXPECT_EQ(list.front().Component, "O'Brien");
  EXPECT_EQ(db_.getTbl(SqlCommand("SELECT * FROM VersionTbl WHERE 0"), list, versions_), 0);
  EXPECT_TRUE(list.empty());
  Sqlite3Db closed(0);
  EXPECT_EQ(closed.getTbl(SqlCommand("SELECT 1"), list, versions_), -1);
}

// Rows as other writers leave them: integers in text columns, keys beyond the field's range,
// numbers stored as text. Each value reads as its text form would.
TEST_F(Sqlite3DbTest, TableReadsTakeStoredTypesAsTheyCome) {
  ASSERT_EQ(db_.execute(SqlCommand("INSERT INTO VersionTbl VALUES (7, 'plain', 42)")), 0);
  ASSERT_EQ(db_.execute(SqlCommand("INSERT INTO VersionTbl VALUES (70000, -5, 'x')")), 0);
  ASSERT_EQ(db_.execute(SqlCommand("INSERT INTO VersionTbl VALUES ('9', NULL, 1.5)")), 0);
  RdbVersionTbl list;
  ASSERT_EQ(db_.getTbl(SqlCommand("SELECT * FROM VersionTbl ORDER BY Component"), list, versions_), 3);
  // NULL sorts first.
  EXPECT_EQ(list[0].VersionEntryId, 9);
  EXPECT_EQ(list[0].Component, "n/a");
  EXPECT_EQ(list[0].Version, "1.5");
  EXPECT_EQ(list[1].VersionEntryId, 0);  // 70000 does not fit: refused, not cut
  EXPECT_EQ(list[1].Component, "-5");
  EXPECT_EQ(list[2].VersionEntryId, 7);
  EXPECT_EQ(list[2].Component, "plain");
  EXPECT_EQ(list[2].Version, "42");
}

TEST_F(Sqlite3DbTest, MemoryCopyGoesBackToTheFileAndKeepsKeys) {
  insertVersion("a");
  insertVersion("b");
  ASSERT_EQ(db_.execute(SqlCommand("DELETE FROM VersionTbl WHERE Component='b'")), 0);
  ASSERT_EQ(db_.moveDatabaseToMemory(), 0);
  EXPECT_TRUE(db_.isInMemory());
  EXPECT_EQ(db_.moveDatabaseToMemory(), 0);
  insertVersion("c");
  RdbVersionTbl list;
  ASSERT_EQ(db_.getTbl(SqlCommand("SELECT * FROM VersionTbl WHERE Component='c'"), list, versions_), 1);
  // The AUTOINCREMENT sequence came along: the deleted key 2 is not given again.
  EXPECT_EQ(list.front().VersionEntryId, 3);
  EXPECT_EQ(db_.closeDb(), 0);
  EXPECT_EQ(rdbtest::sqliteCli(path_, "SELECT Component FROM VersionTbl ORDER BY 1") == "a\nc\n" ||
                !rdbtest::haveSqliteCli(),
            true);
  Sqlite3Db reopened(0);
  ASSERT_EQ(reopened.openDb(path_, true, false), 0);
  EXPECT_EQ(reopened.getRowsCount("VersionTbl"), 2);
}

TEST_F(Sqlite3DbTest, MemoryCopyNeedsAFileName) {
  Sqlite3Db unnamed(0);
  ASSERT_EQ(unnamed.openDb("", false, false), 0);
  EXPECT_EQ(unnamed.moveDatabaseToMemory(), -2);
}

TEST_F(Sqlite3DbTest, OnlineBackupWritesAWholeCopy) {
  for (int i = 0; i < 50; ++i) insertVersion("row" + std::to_string(i));
  const std::string copy = dir_.file("copy.sqlite");
  EXPECT_EQ(db_.backupDb(copy, 1, 0), 0);
  EXPECT_EQ(db_.backupDb("", 1, 0), 1);
  Sqlite3Db reopened(0);
  ASSERT_EQ(reopened.openDb(copy, true, false), 0);
  EXPECT_EQ(reopened.getRowsCount("VersionTbl"), 50);
  if (rdbtest::haveSqliteCli()) {
    EXPECT_EQ(rdbtest::sqliteCli(copy, "PRAGMA integrity_check"), "ok\n");
  }
}

// Statements run from their texts are kept prepared between runs. More texts than are kept,
// taking turns, each binding its own values: every row arrives, nothing kept blocks a change of
// the schema, and the connection closes (it would not with a statement left unfinished).
TEST_F(Sqlite3DbTest, StatementsTakingTurnsKeepTheirValuesAndLeaveNothingOpen) {
  constexpr int kTables = 12;
  for (int t = 0; t < kTables; ++t) {
    ASSERT_EQ(db_.execute(SqlCommand("CREATE TABLE t" + std::to_string(t) + " (v INTEGER, w TEXT)")), 0);
  }
  for (int round = 0; round < 3; ++round) {
    for (int t = 0; t < kTables; ++t) {
      const SqlCommand insert("INSERT INTO t" + std::to_string(t) + " (v, w) VALUES (?, ?)",
                              {SqlValue::integer(t * 100 + round), SqlValue::text("r" + std::to_string(round))});
      ASSERT_EQ(db_.execute(insert), 0);
      // The same text again at once, with other values.
      ASSERT_EQ(db_.execute(SqlCommand(insert.sql, {SqlValue::integer(-1), SqlValue::null()})), 0);
    }
  }
  for (int t = 0; t < kTables; ++t) {
    const std::string table = "t" + std::to_string(t);
    EXPECT_EQ(db_.getRowsCount(table), 6) << table;
    EXPECT_EQ(db_.getMaxValue("v", table), t * 100 + 2) << table;
  }
  EXPECT_EQ(db_.execute(SqlCommand("DROP TABLE t0")), 0);
  EXPECT_EQ(db_.execute(SqlCommand("INSERT INTO t1 (v, w) VALUES (?, ?)", {SqlValue::integer(7), SqlValue::null()})), 0);
  EXPECT_EQ(db_.getRowsCount("t1"), 7);
  EXPECT_EQ(db_.closeDb(), 0);
}

TEST_F(Sqlite3DbTest, MissingFileReadOnlyFailsWithTheSqliteCode) {
  Sqlite3Db other(0);
  EXPECT_NE(other.openDb(dir_.file("none/x.sqlite"), true, false), 0);
  EXPECT_FALSE(other.isOpen());
  EXPECT_EQ(other.closeDb(), -1);
}

// A journal mode is either in force afterwards or reported as refused: defensive mode keeps
// its journal when asked to switch it off (and says so only through the mode it answers with),
// and a name that is no bare word never reaches the statement text.
TEST(Sqlite3DbJournalTest, ModeIsInForceOrReportedAsRefused) {
  struct Case {
    const char* mode;
    int32_t result;
    const char* inForce;
  };
  const Case cases[] = {{"MEMORY", SQLITE_OK, "memory"},
                        {"truncate", SQLITE_OK, "truncate"},
                        {"OFF", SQLITE_ERROR, "delete"},
                        {"memory; DROP TABLE VersionTbl", SQLITE_MISUSE, "delete"},
                        {"", SQLITE_MISUSE, "delete"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    Sqlite3Db db(0);
    ASSERT_EQ(db.openDb(dir.file("j.sqlite"), false, false), 0);
    RdbSqlVersionTbl versions("");
    ASSERT_EQ(db.createTable(versions), 0);
    EXPECT_EQ(db.setJournalMode(c.mode), c.result);
    std::string mode;
    ASSERT_EQ(db.execute(
                  "PRAGMA journal_mode",
                  [](void* context, int, char** values, char**) {
                    *static_cast<std::string*>(context) = values[0];
                    return 0;
                  },
                  &mode),
              0);
    EXPECT_EQ(mode, c.inForce);
    EXPECT_EQ(db.getRowsCount("VersionTbl"), 0);
  }
  Sqlite3Db closed(0);
  EXPECT_EQ(closed.setJournalMode("MEMORY"), -1);
}

}  // namespace

}  // namespace Sqlite3DbTest

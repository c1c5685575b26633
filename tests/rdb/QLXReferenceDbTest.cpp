/*
 * Checks how QLXReferenceDb creates, fills, reads and clears the cluster table QLXTbl, using real
 * SQLite files in a temporary directory. Where possible one side writes and the other verifies:
 * rows inserted through the class are read with the sqlite3 program, and tables made by the
 * program are read through the class, so that an error common to reading and writing shows up.
 * Tests that need the program skip themselves without it. A database object is closed or destroyed
 * before the program judges what it wrote.
 */
#include <gtest/gtest.h>

#include <string>

#include "rdb/QLXReferenceDb.h"
#include "rdb/RdbTestSupport.h"
#include "support/TempDir.h"

namespace QLXReferenceDbTest {

namespace {

using testsupport::TempDir;

// Offsets go in through the setters, not the fields: a CAN offset of 0 passed here is found as 1
// in the file. MII is fixed at 7, which tells a stored value from the 1 that a missing column
// reads as.
QLXTblEntry row(int32_t mbnr, const std::string& name, const std::string& ip, int32_t can) {
  QLXTblEntry e;
  e.Mainboardnumber = mbnr;
  e.Name = name;
  e.IP = ip;
  e.setCANOffset(can);
  e.setMIIOffset(7);
  return e;
}

// Column names of the cluster table as the sqlite3 program sees them.
std::string columnsOf(const std::string& db) {
  // Joining the names into one line lets a single comparison cover their number, spelling and
  // order. The program ends its output with a newline, so callers append one to the expected text.
  return rdbtest::sqliteCli(db, "SELECT group_concat(name, ',') FROM pragma_table_info('QLXTbl');");
}

TEST(QLXReferenceDbTest, NewFileCarriesTheTableForItsLayoutVersion) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  const std::string base =
      "Mainboardnumber,Name,IP,CANOffset,SerialOffset,EthernetOffset,EthernetFPGAEOffset,FlexRayOffset,LINOffset,"
      "CameraOffset,AnalogOffset,GpioOffset,CCPXCPOffset";
  // The versions build on each other: 13 columns for 1.2.0, then TTYOffset as the 14th and
  // MIIOffset as the 15th, added at the end.
  const struct {
    const char* version;
    std::string columns;
  } cases[] = {
      {"1.2.0", base},
      {"1.3.0", base + ",TTYOffset"},
      {"1.4.0", base + ",TTYOffset,MIIOffset"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Each version gets its own file, otherwise the second pass would meet the table made by the
    // first.
    const std::string path = dir.file(std::string("rdb_") + c.version + ".sqlite");
    QLXReferenceDb db;
    ASSERT_EQ(db.openDb(path, true, true, c.version), 0);
    EXPECT_TRUE(db.hasQLXTbl());
    db.closeDb();
    EXPECT_EQ(columnsOf(path), c.columns + "\n");
  }
}

TEST(QLXReferenceDbTest, RowsRoundTripThroughTheFile) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string path = dir.file("rdb.sqlite");
  // The first row tries both kinds of quotes and a complete SQL statement as a name, the second
  // empty texts and a negative number. Both must come back as plain values.
  QLXTbl rows{row(3, "O'Brien \"x\"; DROP TABLE QLXTbl;--", "127.0.0.3", 0), row(-1, "", "", 17)};
  {
    // The inner scope destroys the database object before the sqlite3 program reads the file.
    QLXReferenceDb db;
    ASSERT_EQ(db.openDb(path, false, true, ReferenceDb::kFormatVersion), 0);
    // An empty list succeeds and adds nothing; the two lines expected from the program below
    // confirm that it left no row.
    EXPECT_EQ(db.insert(QLXTbl()), 0);
    EXPECT_EQ(db.insert(rows), 0);
  }
  // Signed values are stored as such, and the offset set to 0 as 1.
  EXPECT_EQ(rdbtest::sqliteCli(path, "SELECT Mainboardnumber, CANOffset, MIIOffset FROM QLXTbl;"), "3|1|7\n-1|17|7\n");
  QLXReferenceDb db;
  ASSERT_EQ(db.openDb(path, false, false, ReferenceDb::kFormatVersion), 0);
  QLXTbl back;
  // The return value is the number of rows read. It is asserted because back[0] and back[1] are
  // accessed next.
  ASSERT_EQ(db.getQLXTbl(back), 2);
  EXPECT_EQ(back[0].Name, rows[0].Name);
  EXPECT_EQ(back[0].IP, "127.0.0.3");
  EXPECT_EQ(back[0].Mainboardnumber, 3);
  EXPECT_EQ(back[0].CANOffset, 1);
  EXPECT_EQ(back[1].Mainboardnumber, -1);
  EXPECT_EQ(back[1].CANOffset, 17);
  EXPECT_EQ(back[1].MIIOffset, 7);
}

TEST(QLXReferenceDbTest, ReadsOlderAndReorderedTablesByColumnName) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string path = rdbtest::buildFixture(dir, "rdb_1_2_0");
  ASSERT_FALSE(path.empty());
  // Thirteen columns in another order, plus one this system does not know.
  rdbtest::sqliteCli(path,
                     "CREATE TABLE QLXTbl (Extra VARCHAR, IP VARCHAR, CANOffset INTEGER, Mainboardnumber INTEGER, "
                     "Name VARCHAR, SerialOffset INTEGER, EthernetOffset INTEGER, EthernetFPGAEOffset INTEGER, "
                     "FlexRayOffset INTEGER, LINOffset INTEGER, CameraOffset INTEGER, AnalogOffset INTEGER, "
                     "GpioOffset INTEGER, CCPXCPOffset INTEGER);"
                     "INSERT INTO QLXTbl VALUES ('z', '127.0.0.9', 5, 9, 'nine', 2, 3, 4, 6, 'x', 8, 10, 11, 12);");
  QLXReferenceDb db;
  ASSERT_EQ(db.openDb(path, true, false, ReferenceDb::kFormatVersion), 0);
  EXPECT_TRUE(db.isCompatibleMode());
  QLXTbl back;
  ASSERT_EQ(db.getQLXTbl(back), 1);
  // The values of the planted row all differ, so a column read by position instead of by name
  // would put a wrong number or text in one of these fields.
  const QLXTblEntry& e = back[0];
  EXPECT_EQ(e.Mainboardnumber, 9);
  EXPECT_EQ(e.Name, "nine");
  EXPECT_EQ(e.IP, "127.0.0.9");
  EXPECT_EQ(e.CANOffset, 5);
  EXPECT_EQ(e.SerialOffset, 2);
  EXPECT_EQ(e.LINOffset, 0);  // not a number
  EXPECT_EQ(e.CCPXCPOffset, 12);
  // Two kinds of default meet here: a column the table lacks reads as 1, while the text 'x' in the
  // existing LINOffset column read as 0 above.
  EXPECT_EQ(e.TTYOffset, 1);
  EXPECT_EQ(e.MIIOffset, 1);
  // Compatible mode refuses single rows.
  EXPECT_EQ(db.insert(row(1, "a", "b", 1)), -1);
}

TEST(QLXReferenceDbTest, MissingTableAndClosedDatabase) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string path = rdbtest::buildFixture(dir, "rdb_1_4_0");
  ASSERT_FALSE(path.empty());
  QLXReferenceDb db;
  QLXTbl rows;
  // Before openDb, reading and both forms of insert answer -1 but createQLXTbl answers -2. Once
  // the file is open, -2 from getQLXTbl means that the table is absent, so callers can tell the
  // two states apart when reading.
  EXPECT_EQ(db.getQLXTbl(rows), -1);
  EXPECT_EQ(db.insert(QLXTbl{row(1, "a", "b", 1)}), -1);
  EXPECT_EQ(db.insert(row(1, "a", "b", 1)), -1);
  EXPECT_EQ(db.createQLXTbl(), -2);
  ASSERT_EQ(db.openDb(path, false, false, ReferenceDb::kFormatVersion), 0);
  EXPECT_FALSE(db.hasQLXTbl());
  EXPECT_EQ(db.getQLXTbl(rows), -2);
  EXPECT_EQ(db.createQLXTbl(), 0);
  EXPECT_EQ(db.createQLXTbl(), 0);  // an existing table is no error
  EXPECT_TRUE(db.hasQLXTbl());
  EXPECT_EQ(db.insert(row(4, "four", "127.0.0.4", 1)), 0);
  EXPECT_EQ(db.getQLXTbl(rows), 1);
  EXPECT_EQ(db.clearQLXTbl(), 0);
  // An emptied table gives 0 rows, not the -2 of a missing one: clearing removes the rows and
  // keeps the table.
  EXPECT_EQ(db.getQLXTbl(rows), 0);
}

TEST(QLXReferenceDbTest, FailedRowStopsTheInsertAndKeepsTheRowsBefore) {
  if (!rdbtest::haveSqliteCli()) GTEST_SKIP() << "sqlite3 missing";
  TempDir dir;
  const std::string path = dir.file("rdb.sqlite");
  {
    QLXReferenceDb db;
    // This first opening only creates the table, which must exist before the program can put an
    // index on it.
    ASSERT_EQ(db.openDb(path, false, true, ReferenceDb::kFormatVersion), 0);
  }
  // B's row breaks a constraint that the file adds; C is not tried.
  rdbtest::sqliteCli(path, "CREATE UNIQUE INDEX qlx_name ON QLXTbl(Name); INSERT INTO QLXTbl (Name) VALUES ('B');");
  QLXReferenceDb db;
  ASSERT_EQ(db.openDb(path, false, false, ReferenceDb::kFormatVersion), 0);
  // A is stored, B collides with the planted name and ends the loop with -2. Nothing is rolled
  // back, so the file then holds the planted B followed by A.
  EXPECT_EQ(db.insert(QLXTbl{row(1, "A", "", 1), row(2, "B", "", 1), row(3, "C", "", 1)}), -2);
  db.closeDb();
  EXPECT_EQ(rdbtest::sqliteCli(path, "SELECT Name FROM QLXTbl ORDER BY rowid;"), "B\nA\n");
}

TEST(QLXReferenceDbTest, ClusterTimeOffsetEventsAreNotStored) {
  TempDir dir;
  QLXReferenceDb db;
  ASSERT_EQ(db.openDb(dir.file("rdb.sqlite"), false, true, ReferenceDb::kFormatVersion), 0);
  RdbEvent e;
  // For these two types insert returns 1, which is neither the 0 of a stored row nor a negative
  // error. The single event counted at the end is the EVENT_INFO one, so the 1 really means that
  // nothing was written.
  for (eventid_t type : {EVENT_QLX_SLAVE_OFFSET, EVENT_QLX_SLAVE_TO_MASTER}) {
    e.Type = type;
    EXPECT_EQ(db.insert(e, true), 1);
  }
  e.Type = EVENT_INFO;
  EXPECT_EQ(db.insert(e, true), 0);
  RdbEventTbl events;
  EXPECT_EQ(db.getEventTbl(events), 1);
}

}  // namespace

}  // namespace QLXReferenceDbTest

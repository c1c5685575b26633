#include <gtest/gtest.h>

#include "rdb/RdbSqlEventTbl.h"
#include "rdb/RdbSqlTraceBlockTbl.h"
#include "rdb/RdbSqlTraceSummaryTbl.h"
#include "rdb/RdbSqlVersionTbl.h"

namespace {

struct VersionColumns {
  const char* version;
  size_t blockColumns;
  size_t summaryColumns;
  bool hasMii;
};

TEST(RdbSqlBindingsTest, ColumnsFollowTheFormatVersion) {
  const VersionColumns cases[] = {
      {"", 35, 26, true},       {"1.4.0", 35, 26, true},   {"1.5.0", 35, 26, true}, {"2.0", 35, 26, true},
      {"1.4", 35, 26, true},    {"1.4.0.0", 35, 26, true}, {"1.0.0", 30, 21, false}, {"1.0.5", 31, 22, false},
      {"1.1.0", 33, 24, false}, {"1.2.0", 34, 25, false},  {"1.3.0", 34, 25, false},
  };
  for (const VersionColumns& c : cases) {
    RdbSqlTraceBlockTbl blocks(c.version);
    RdbSqlTraceSummaryTbl summaries(c.version);
    EXPECT_EQ(blocks.getColumns().size(), c.blockColumns) << c.version;
    EXPECT_EQ(summaries.getColumns().size(), c.summaryColumns) << c.version;
    EXPECT_EQ(blocks.getColumns().back().name, "Comment") << c.version;
    EXPECT_EQ(blocks.getColumns()[blocks.getColumns().size() - 2].name == "MIIData", c.hasMii) << c.version;
    EXPECT_EQ(RdbSqlEventTbl(c.version).getColumns().size(), 8u);
    EXPECT_EQ(RdbSqlVersionTbl(c.version).getColumns().size(), 3u);
  }
}

TEST(RdbSqlBindingsTest, DefineKeepsAndResetReplaces) {
  RdbSqlTraceBlockTbl blocks("1.4.0");
  blocks.defineColumns("1.0.0");
  EXPECT_EQ(blocks.getColumns().size(), 35u);
  blocks.resetColumns("1.0.0");
  EXPECT_EQ(blocks.getColumns().size(), 30u);
  EXPECT_EQ(blocks.columnName(29), "Comment");
}

TEST(RdbSqlBindingsTest, InsertBindsValuesAndLeavesKeyToTheDatabase) {
  RdbSqlVersionTbl versions("");
  RdbVersion v("Form'at", "1.4.0");
  v.VersionEntryId = 7;
  const SqlCommand insert = versions.getSqlInsertCmd(v);
  EXPECT_EQ(insert.sql, "INSERT INTO VersionTbl ( VersionEntryId,Component,Version) VALUES( null,?,?)");
  ASSERT_EQ(insert.params.size(), 2u);
  EXPECT_EQ(insert.params[0].str, "Form'at");
  const SqlCommand update = versions.getSqlUpdateCmd(v);
  EXPECT_EQ(update.sql, "UPDATE VersionTbl SET Component=?,Version=?");
}

TEST(RdbSqlBindingsTest, EventTypeStoredAsName) {
  RdbSqlEventTbl events("");
  RdbEvent e;
  e.Type = EVENT_INVALID;
  EXPECT_EQ(events.getSqlInsertCmd(e).params[1].str, "INVALID");
  e.Type = static_cast<eventid_t>(25);
  EXPECT_EQ(events.getSqlInsertCmd(e).params[1].str, "INVALID");
  e.Type = EVENT_WAKE_UP;
  EXPECT_EQ(events.getSqlInsertCmd(e).params[1].str, "WAKE-UP");

  const struct {
    const char* stored;
    eventid_t read;
  } reads[] = {{"STARTUP", EVENT_STARTUP}, {"startup", EVENT_INVALID}, {"INVALID", EVENT_INVALID},
               {"MARKERNUM_SET", EVENT_MARKERNUM_SET}};
  for (const auto& r : reads) {
    const char* values[8] = {"1", "2", r.stored, "3", "UTC", "n/a", "4", "c"};
    events.readRow(events.getColumns(), values);
    EXPECT_EQ(events.getEntry().Type, r.read) << r.stored;
  }
}

TEST(SqlTblBaseTest, CastValue) {
  const struct {
    const char* text;
    int32_t rc;
    uint32_t value;
  } cases[] = {{"12abc", 0, 12}, {"  7", 0, 7}, {"abc", -1, 99}, {nullptr, -1, 99},
               {"4294967295", 0, 4294967295u}, {"4294967296", -1, 99}, {"-1", -1, 99}};
  for (const auto& c : cases) {
    uint32_t value = 99;
    EXPECT_EQ(SqlTblBase::castValue(c.text, &value), c.rc) << (c.text ? c.text : "null");
    EXPECT_EQ(value, c.value) << (c.text ? c.text : "null");
  }
  uint16_t small = 1;
  EXPECT_EQ(SqlTblBase::castValue("65536", &small), -1);
  uint64_t big = 0;
  EXPECT_EQ(SqlTblBase::castValue("18446744073709551615", &big), 0);
  EXPECT_EQ(big, UINT64_MAX);
}

TEST(SqlTblBaseTest, ReadRowNullsAndPlaceholders) {
  RdbSqlVersionTbl versions("");
  const SqlTblBase::ColumnList read =
      versions.reorderColumns({"Version", "Unknown", "VersionEntryId"});
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1].sqlType, SqlTblBase::SQL_NONE);
  EXPECT_EQ(read[1].field, nullptr);
  // The defined list stays as it was: statements never name a result's columns.
  EXPECT_EQ(versions.getColumns().size(), 3u);
  const char* values[3] = {nullptr, "ignored", "abc"};
  versions.readRow(read, values);
  EXPECT_EQ(versions.getEntry().Version, "n/a");
  EXPECT_EQ(versions.getEntry().VersionEntryId, 0);
}

TEST(SqlTblBaseTest, VersionNumbers) {
  EXPECT_EQ(SqlTblBase::versionToNumber("1.2.0"), (uint64_t{1} << 48) | (uint64_t{2} << 32));
  EXPECT_GT(SqlTblBase::versionToNumber("1.10"), SqlTblBase::versionToNumber("1.9"));
  EXPECT_EQ(SqlTblBase::versionToNumber(""), 0u);
  EXPECT_EQ(SqlTblBase::versionToNumber("1.4"), SqlTblBase::versionToNumber("1.4.0.0"));
  EXPECT_EQ(SqlTblBase::versionToNumber("0x10.1.2.3.9"), SqlTblBase::versionToNumber("16.1.2.3"));
}

}  // namespace

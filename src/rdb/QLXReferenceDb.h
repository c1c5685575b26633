#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "messages/system/NgEventTypes.h"
#include "rdb/QLXSqlTblUtil.h"
#include "rdb/QLXTbl.h"
#include "rdb/RdbEvent.h"
#include "rdb/ReferenceDb.h"

// A cluster's reference database: an ordinary reference database file with one more table,
// QLXTbl, one row per member logger. Opening, creating and closing are the base's; this class
// adds the table to every new file and reads and writes its rows. Used by one thread at a time.
//
// The file is written without journal and without synchronous writes: it is always built anew
// (under a temporary name by its writers), never changed in place.
class QLXReferenceDb : public ReferenceDb {
 public:
  QLXReferenceDb();
  ~QLXReferenceDb() override;

  void setTableFormatVersion(const std::string& formatVersion) override;
  void createTableBindings(const std::string& formatVersion) override;
  int32_t createTables() override;
  void clearAllTbls() override;
  int32_t optimizeDataBase() override;

  // 0, or -2 when the database is not open or creating the table could not run at all (the
  // database is closed then); an existing table is no error.
  int32_t createQLXTbl();
  bool hasQLXTbl();
  // Rows read (the list replaced), -1 not open, -2 the query failed (no such table, say).
  int32_t getQLXTbl(QLXTbl& out);

  using ReferenceDb::insert;
  // All rows in one transaction, stopping at the first failure (the rows before it stay): 0,
  // the failure's result, or -1 when not open.
  int32_t insert(const QLXTbl& rows);
  // One row: 0, -2 failed, -1 not open or opened in compatible mode.
  int32_t insert(const QLXTblEntry& row);
  // Time-offset events of the cluster are not stored (result 1); every other event is.
  int32_t insert(RdbEvent& event, bool assignId);
  static bool isStoredEvent(const RdbEvent& event) {
    return event.Type != EVENT_QLX_SLAVE_OFFSET && event.Type != EVENT_QLX_SLAVE_TO_MASTER;
  }

  int32_t beginTransaction();
  int32_t endTransaction();
  int32_t clearQLXTbl();

  const QLXSqlTblUtil& qlxBinding() const { return *qlxBinding_; }

 private:
  std::unique_ptr<QLXSqlTblUtil> qlxBinding_;
};

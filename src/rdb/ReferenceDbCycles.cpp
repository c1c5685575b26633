// Start-up cycles and the queries that read single values.

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "rdb/RdbDbLog.h"
#include "rdb/ReferenceDb.h"

using rdblog::logError;
using rdblog::logWarning;

namespace {

// An unsigned 64-bit value as a query hands it out: from 2^63 on the file holds, and gives back,
// the negative integer of the same bits.
void readStoredUnsigned(const char* text, uint64_t* target) {
  // Only a leading minus needs the signed path below; other texts go to castValue. Ids from 2^63
  // on arrive negative: "-1" ends up as 18446744073709551615 and "-9223372036854775808" as
  // 9223372036854775808.
  if (text[0] != '-') {
    SqlTblBase::castValue(text, target);
    return;
  }
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number look out of range.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  // The target changes only if the whole text was a number that fits. Otherwise it keeps what the
  // caller put there.
  if (end != text && *end == '\0' && errno == 0) *target = static_cast<uint64_t>(value);
}

// Stores the first value of each row into one unsigned 64-bit target, for tag 6.
class Sqlite3DbCallbackUint64 : public Sqlite3DbCallback {
 public:
  // The target is borrowed and must outlive the query; the methods below keep receiver and tag on
  // their own stack for the length of the call.
  Sqlite3DbCallbackUint64(uint64_t* target, std::string method) : target_(target), method_(std::move(method)) {}
  int32_t dataBaseQueryCb(CallbackBinding binding, int32_t columns, const char* const* values,
                          const char* const*) override {
    const int32_t tag = binding.tag != nullptr ? *binding.tag : -1;
    // A missing tag counts as -1 and is refused like a wrong one, before the target is touched.
    if (tag != 6) {
      logError(method_ + "::Sqlite3DbCallbackUint64::dataBaseQueryCb",
               "Wrong parameter for callback: " + std::to_string(tag));
      return -1;
    }
    // A NULL leaves the target as it was, so callers have to give it a start value. If several
    // rows came, the last non-NULL one would win.
    if (columns > 0 && values[0] != nullptr) readStoredUnsigned(values[0], target_);
    return 0;
  }

 private:
  uint64_t* target_;
  std::string method_;
};

}  // namespace

// The inner query picks the largest matching id and the outer one fetches that row. The bound is
// strict: with start-ups at 10 and 20, dbId 20 finds 10 and dbId 21 finds 20.
int32_t ReferenceDb::getPreviousStartUpEvent(uint64_t dbId, RdbEventTbl& out) {
  const int32_t rc = getEventTbl(SqlBuilder("SELECT * FROM EventTbl WHERE DataBaseEntryId=")
                                     .unsignedMax("DataBaseEntryId", "EventTbl",
                                                  [dbId](SqlBuilder& b) {
                                                    b.text("Type LIKE '%STARTUP%' AND ").below("DataBaseEntryId", dbId);
                                                  })
                                     .take(),
                                 out);
  // getEventTbl answers with the number of rows read, so exactly 1 is success here. No row and a
  // negative code both turn into -7.
  return rc == 1 ? 0 : -7;
}

// The counterpart of getPreviousStartUpEvent: the smallest id above dbId whose event ends a cycle.
// A SUDDEN_DEATH row counts as an end just like a shutdown, and the row with dbId itself is not
// considered.
int32_t ReferenceDb::getNextShutDownEvent(uint64_t dbId, RdbEventTbl& out) {
  const int32_t rc = getEventTbl(SqlBuilder("SELECT * FROM EventTbl WHERE DataBaseEntryId=")
                                     .unsignedMin("DataBaseEntryId", "EventTbl",
                                                  [dbId](SqlBuilder& b) {
                                                    // The parentheses around the two type tests are
                                                    // needed: AND binds tighter than OR, so without them
                                                    // a SUDDEN_DEATH row would match whatever its id.
                                                    b.above("DataBaseEntryId", dbId)
                                                        .text(" AND (Type LIKE '%SHUTDOWN%' OR Type ='SUDDEN_DEATH')");
                                                  })
                                     .take(),
                                 out);
  return rc == 1 ? 0 : -7;
}

// Reads the id alone, and compares the type with the exact text STARTUP, while
// getPreviousStartUpEvent accepts types that merely contain it. A query that yields no value still
// returns 0 and leaves startUpDbId unchanged, so the caller should set it beforehand and check it
// afterwards.
int32_t ReferenceDb::getStartUpDbIdById(uint64_t dbId, uint64_t& startUpDbId) {
  const SqlCommand cmd = SqlBuilder("SELECT ")
                             .unsignedMax("DataBaseEntryID", "EventTbl",
                                          [dbId](SqlBuilder& b) {
                                            b.below("DataBaseEntryID", dbId).text(" AND Type='STARTUP'");
                                          })
                             .take();
  Sqlite3DbCallbackUint64 receiver(&startUpDbId, "ReferenceDb::getStartUpDbIdById");
  const int32_t tag = 6;
  const int32_t rc = sqliteDb_.executeWithCallback(cmd, CallbackBinding{&receiver, &tag});
  if (rc != 0) {
    logError("getStartUpDbIdById", "failed: " + cmd.describe() + ", err=" + std::to_string(rc));
    return -2;
  }
  return 0;
}

// Blocks and events are looked at together because their ids are compared with each other, as
// verifyEventTblForShutDown does. Blocks up to 40 and events up to 42 give 42. The result is
// written only after both queries succeeded.
int32_t ReferenceDb::getMaxDataBaseEntryId(uint64_t* result) {
  if (!dbOpen_) return -1;
  // The largest in unsigned order: ids from 2^63 on are stored negative.
  uint64_t largest = 0;
  for (const char* table : {"TraceBlockTbl", "EventTbl"}) {
    // Starts at 0 for each table, so a table that yields no value cannot raise the maximum.
    uint64_t value = 0;
    Sqlite3DbCallbackUint64 receiver(&value, "ReferenceDb::getMaxDataBaseEntryId");
    const int32_t tag = 6;
    const SqlCommand cmd =
        SqlBuilder("SELECT ").unsignedMax("DataBaseEntryId", table, [](SqlBuilder& b) { b.text("1"); }).take();
    if (sqliteDb_.executeWithCallback(cmd, CallbackBinding{&receiver, &tag}) != 0) {
      logError("getMaxDataBaseEntryId", std::string("Get Max DataBaseEntryId from ") + table + " failed");
      return -2;
    }
    largest = std::max(largest, value);
  }
  *result = largest;
  return 0;
}

// The condition stands both in the outer query and in the search for the largest id, so the row
// returned meets it too. It becomes part of the SQL text and is joined with AND: pass only fixed
// text from the code, and put parentheses around a condition that contains OR.
SqlCommand ReferenceDb::newestRowCommand(const char* table, const std::string& where) {
  return SqlBuilder(std::string("SELECT * FROM ") + table + " WHERE " + (where.empty() ? "" : where + " AND ") +
                    "DataBaseEntryId=")
      .unsignedMax("DataBaseEntryId", table, [&where](SqlBuilder& b) { b.text(where.empty() ? "1" : where); })
      .take();
}

// Selector 0 is the only one supported. The result is the row count from getEventTbl, so 1 means
// found and 0 means there is no start-up, unlike getPreviousStartUpEvent, where 0 means found.
// Without wildcards the LIKE matches the whole type text.
int32_t ReferenceDb::getLastStartUpEvent(int32_t selector, RdbEventTbl& out) {
  if (!dbOpen_) return -1;
  if (selector != 0) return -3;
  return getEventTbl(newestRowCommand("EventTbl", "Type LIKE 'STARTUP'"), out);
}

// Closes a cycle that has no end event: if the newest event is not an end event, a SUDDEN_DEATH
// event is added with an estimated time. shutDownTime receives the time of the existing or added
// end event, and stays 0 for an empty table or a failed first query.
int32_t ReferenceDb::verifyEventTblForShutDown(uint64_t savedSuddenDeathTime, int32_t& occurredCount,
                                               const RdbTraceBlockTbl& newTraceBlocks, uint64_t& shutDownTime) {
  shutDownTime = 0;
  RdbEventTbl newest;
  const int32_t rc = getEventTbl(newestRowCommand("EventTbl", ""), newest);
  if (rc < 0) return rc;
  if (newest.empty()) {
    logWarning("verifyEventTblForShutDown", "EventTbl is empty, first startup");
    return 0;
  }
  const RdbEvent& e = newest.front();
  // The last cycle has already ended, so its own time is reported. Neither the new blocks nor a
  // further event are stored on this path, and occurredCount stays as it is.
  if (isEndEvent(e.Type)) {
    shutDownTime = e.EventTimeUTC;
    return 0;
  }
  RdbEvent v;
  v.Type = EVENT_SUDDEN_DEATH;
  RdbTraceBlock t;
  int32_t r = getLastTraceBlock(t);
  if (r == 0 && e.EventTimeZone != t.TimeZone) {
    logWarning("verifyEventTblForShutDown", "event/trace block time zone mismatch!");
  }
  // The new blocks go in before the sudden-death event is built, so that the last block read again
  // afterwards can be one of them and supply the time.
  if (!newTraceBlocks.empty()) {
    // A copy is needed because the caller's list is const, while the loop changes the records and
    // insert assigns ids to them. Time zone and backup file are taken from the last block read
    // before the insert.
    RdbTraceBlockTbl copy = newTraceBlocks;
    for (RdbTraceBlock& block : copy) {
      block.TimeZone = t.TimeZone;
      block.CfgBackupFile = t.CfgBackupFile;
    }
    insert(copy, true);
    r = getLastTraceBlock(t);
    if (r == 0 && e.EventTimeZone != t.TimeZone) {
      logWarning("verifyEventTblForShutDown", "Event/Trace block time zone mismatch!");
    }
  }
  std::string comment = "Last RDB Entry is ";
  // The higher id tells which entry was written later, and a tie goes to the block. Block 57
  // against event 55 takes the block's time and zone; block 50 against event 55 takes the event's.
  if (r >= 0 && t.DataBaseEntryId >= e.DataBaseEntryId) {
    comment += "TraceBlock. Db-ID=" + std::to_string(t.DataBaseEntryId);
    // The end must not lie before the last recorded data. With a block ending at 7000000, a saved
    // time of 5000000 is too early and gives 8000000, one second later in microseconds; a saved
    // time of 9000000 is used unchanged, as is one equal to the block's end.
    if (savedSuddenDeathTime < t.DataEndTimeUTC) {
      shutDownTime = t.DataEndTimeUTC + 1000000;
      comment += ". Use TB time with offset 1sec";
    } else {
      shutDownTime = savedSuddenDeathTime;
      comment += ". Use saved SD time=" + std::to_string(savedSuddenDeathTime);
    }
    v.EventTimeZone = t.TimeZone;
  } else {
    std::ostringstream name;
    printNgEventType(name, e.Type);
    comment += "Event. Db-ID=" + std::to_string(e.DataBaseEntryId) + " " + name.str();
    // The same choice as for the block, measured against the event's own time.
    if (savedSuddenDeathTime < e.EventTimeUTC) {
      shutDownTime = e.EventTimeUTC + 1000000;
      comment += ". Use Event time with offset 1sec";
    } else {
      shutDownTime = savedSuddenDeathTime;
      comment += ". Use saved SD time=" + std::to_string(savedSuddenDeathTime);
    }
    v.EventTimeZone = e.EventTimeZone;
  }
  v.EventTimeUTC = shutDownTime;
  // Counted before the comment text is built, so the number in the text includes this event. The
  // caller owns the counter and gets the raised value back.
  ++occurredCount;
  comment += ". OccuredNr=" + std::to_string(occurredCount);
  v.Comment = comment;
  insert(v, true);
  return 0;
}

// Both bounds are included. COUNT gives a row even if nothing matches, so count is then set to 0.
int32_t ReferenceDb::getTraceBlocksNrById(uint64_t fromId, uint64_t toId, uint64_t& count) {
  if (!dbOpen_) return -1;
  const SqlCommand cmd =
      SqlBuilder("SELECT COUNT (*) FROM TraceBlockTbl WHERE ").between("DataBaseEntryId", fromId, toId).take();
  Sqlite3DbCallbackUint64 receiver(&count, "ReferenceDb::getTraceBlocksNrById");
  const int32_t tag = 6;
  if (sqliteDb_.executeWithCallback(cmd, CallbackBinding{&receiver, &tag}) != 0) {
    logError("getTraceBlocksNrById", "failed: " + cmd.describe());
    return -2;
  }
  return 0;
}

// Counts blocks whose column contains the pattern anywhere. Both ids are excluded, unlike in
// getTraceBlocksNrById: 10 and 20 cover ids 11 to 19.
int32_t ReferenceDb::getTraceBlockNrWithPatternActive(const std::string& pattern,
                                                      RdbSqlTraceBlockTbl::ColumnId_t column, uint64_t fromId,
                                                      uint64_t toId, uint64_t& count) {
  if (!dbOpen_) return -1;
  // The position indexes the binding's columns and the name found there becomes part of the SQL
  // text, so it has to be within the list.
  if (column < 0 || static_cast<size_t>(column) >= traceBlockBinding_->getColumns().size()) {
    logError("getTraceBlockNrWithPatternActive", "no column at position " + std::to_string(column));
    return -3;
  }
  // The pattern keeps its LIKE wildcards but travels as a value.
  const SqlCommand cmd = SqlBuilder("SELECT COUNT (*) FROM TraceBlockTbl WHERE " +
                                    traceBlockBinding_->columnName(column) + " LIKE '%' || ")
                             .value(SqlValue::text(pattern))
                             .text(" || '%' AND ")
                             .above("DataBaseEntryId", fromId)
                             .text(" AND ")
                             .below("DataBaseEntryId", toId)
                             .take();
  Sqlite3DbCallbackUint64 receiver(&count, "ReferenceDb::getTraceBlockNrWithPatternActive");
  const int32_t tag = 6;
  if (sqliteDb_.executeWithCallback(cmd, CallbackBinding{&receiver, &tag}) != 0) {
    logError("getTraceBlockNrWithPatternActive", "failed: " + cmd.describe());
    return -2;
  }
  return 0;
}

// Adds to the caller's set without clearing it, so names already in it stay and are not doubled.
int32_t ReferenceDb::getDistinctEtcBackups(std::set<std::string>& backups) {
  if (!dbOpen_) return -1;
  class Sqlite3DbCallbackDistCfgBackup : public Sqlite3DbCallback {
   public:
    explicit Sqlite3DbCallbackDistCfgBackup(std::set<std::string>* target) : target_(target) {}
    int32_t dataBaseQueryCb(CallbackBinding binding, int32_t columns, const char* const* values,
                            const char* const*) override {
      const int32_t tag = binding.tag != nullptr ? *binding.tag : -1;
      if (tag != 4) {
        logError("getDistinctEtcBackups::Sqlite3DbCallbackDistCfgBackup::dataBaseQueryCb",
                 "Wrong parameter for callback: " + std::to_string(tag));
        return -1;
      }
      // A NULL names no backup.
      if (columns > 0 && values[0] != nullptr) target_->insert(values[0]);
      return 0;
    }

   private:
    std::set<std::string>* target_;
  };
  // The name comes from the binding because a file opened in compatible mode has its own columns.
  const std::string sql = "SELECT DISTINCT " + traceBlockBinding_->columnName(13) + " FROM TraceBlockTbl";
  Sqlite3DbCallbackDistCfgBackup receiver(&backups);
  const int32_t tag = 4;
  if (sqliteDb_.executeWithCallback(SqlCommand(sql), CallbackBinding{&receiver, &tag}) != 0) {
    logError("getDistinctEtcBackups", "failed: " + sql);
    return -2;
  }
  return 0;
}

// Reads the index stored in the newest marker row, not the largest index in the table: if id 5
// holds index 9 and id 8 holds index 2, the result is 2. Other event types return 0 at once, even
// on a closed database, and leave index unchanged.
int32_t ReferenceDb::getCurrentMaxEventIndex(eventid_t type, uint16_t* index) {
  if (type != EVENT_MARKER) return 0;
  if (!dbOpen_) return -1;
  class Sqlite3DbCallbackUint16 : public Sqlite3DbCallback {
   public:
    explicit Sqlite3DbCallbackUint16(uint16_t* target) : target_(target) {}
    int32_t dataBaseQueryCb(CallbackBinding, int32_t columns, const char* const* values, const char* const*) override {
      if (columns > 0 && values[0] != nullptr && target_ != nullptr) SqlTblBase::castValue(values[0], target_);
      return 0;
    }

   private:
    uint16_t* target_;
  };
  const std::string& typeIndex = eventBinding_->columnName(6);
  const std::string& typeColumn = eventBinding_->columnName(2);
  const std::string& id = eventBinding_->columnName(1);
  // Matches types that contain MARKER, so a MARKER_CLEAR row can be the newest one too. The text
  // is used twice, for the row and for the search of its id.
  const std::string marker = typeColumn + " LIKE '%MARKER%'";
  const SqlCommand cmd = SqlBuilder(joinParts(std::string("SELECT "), typeIndex, " FROM ",
                                              eventBinding_->getTableName(), " WHERE ", marker, " AND ", id, "="))
                             .unsignedMax(id, "EventTbl", [&marker](SqlBuilder& b) { b.text(marker); })
                             .take();
  Sqlite3DbCallbackUint16 receiver(index);
  const int32_t tag = 3;
  const int32_t rc = sqliteDb_.executeWithCallback(cmd, CallbackBinding{&receiver, &tag});
  if (rc != 0) {
    logError("getCurrentMaxEventIndex", "SQL for Get Max Marker Index from EventTbl failed: " + std::to_string(rc));
    return -2;
  }
  return 0;
}

int32_t ReferenceDb::getNumberOfTraceBlocks() { return sqliteDb_.getRowsCount(traceBlockBinding_->getTableName()); }

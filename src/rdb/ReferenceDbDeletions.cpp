// Deleting events, trace blocks and trace summaries.

#include "rdb/RdbDbLog.h"
#include "rdb/ReferenceDb.h"

using rdblog::logError;

int32_t ReferenceDb::deleteEvents(uint64_t from, uint64_t to) {
  return execute(SqlCommand("DELETE FROM EventTbl WHERE EventTimeUTC>=" + sqlNumber(from) + " AND EventTimeUTC<=" + sqlNumber(to)));
}

int32_t ReferenceDb::deleteEvents(uint64_t from, uint64_t to, eventid_t type) {
  std::ostringstream name;
  printNgEventType(name, type);
  // Event-type names hold "_"; matched as plain text so MARKER never takes MARKER_CLEAR along.
  return execute(SqlCommand("DELETE FROM EventTbl WHERE EventTimeUTC>=" + sqlNumber(from) + " AND EventTimeUTC<=" + sqlNumber(to) +
                                " AND Type LIKE ? ESCAPE '\\'",
                            {SqlValue::text(escapeLikePattern(name.str()))}));
}

int32_t ReferenceDb::deleteEvents(RdbEventTbl& events) {
  TransactionScope transaction(sqliteDb_);
  int32_t rc = 0;
  for (const RdbEvent& event : events) {
    rc = execute(SqlCommand("DELETE FROM EventTbl WHERE DataBaseEntryId=" + sqlNumber(event.DataBaseEntryId)));
  }
  return rc;
}

int32_t ReferenceDb::deleteEventsByDbId(uint64_t fromId, uint64_t toId) {
  return execute(
      SqlCommand("DELETE FROM EventTbl WHERE DataBaseEntryId>=" + sqlNumber(fromId) + " AND DataBaseEntryId<=" + sqlNumber(toId)));
}

int32_t ReferenceDb::deleteTraceBlock(uint64_t dbId) {
  return execute(SqlCommand("DELETE FROM TraceBlockTbl WHERE DataBaseEntryId=" + sqlNumber(dbId)));
}

int32_t ReferenceDb::deleteTraceBlocks(uint64_t from, uint64_t to) {
  if (!dbOpen_) return -1;
  return execute(
      SqlCommand("DELETE FROM TraceBlockTbl WHERE DataEndTimeUTC>=" + sqlNumber(from) + " AND DataStartTimeUTC<=" + sqlNumber(to)));
}

int32_t ReferenceDb::deleteTraceBlocks(RdbTraceBlockTbl& blocks) {
  if (!dbOpen_) return -1;
  if (blocks.empty()) return 0;
  blocks.sortByDataBaseEntryId();
  TransactionScope transaction(sqliteDb_);
  auto deleteRun = [this](uint64_t first, uint64_t last) {
    return sqliteDb_.execute(SqlCommand("DELETE FROM TraceBlockTbl WHERE DataBaseEntryId>=" + sqlNumber(first) +
                                        " AND DataBaseEntryId<=" + sqlNumber(last)));
  };
  uint64_t first = blocks.front().DataBaseEntryId;
  uint64_t last = first;
  for (size_t i = 1; i < blocks.size(); ++i) {
    const uint64_t id = blocks[i].DataBaseEntryId;
    if (id == last + 1 && last - first <= 990) {
      last = id;
      continue;
    }
    const int32_t rc = deleteRun(first, last);
    if (rc != 0) {
      logError("deleteTraceBlocks", "DELETE FROM TraceBlockTbl WHERE DataBaseEntryId>=" + sqlNumber(first) +
                                        " AND DataBaseEntryId<=" + sqlNumber(last) + " failed!");
      return rc;
    }
    first = last = id;
  }
  const int32_t rc = deleteRun(first, last);
  if (rc != 0) {
    logError("deleteTraceBlocks", "failed: DELETE FROM TraceBlockTbl WHERE DataBaseEntryId>=" + sqlNumber(first) +
                                      " AND DataBaseEntryId<=" + sqlNumber(last));
  }
  return rc;
}

int32_t ReferenceDb::deleteFilterTraceBlocksByDbId(uint64_t fromId, uint64_t toId) {
  if (!dbOpen_) return -1;
  const std::string sql = "DELETE FROM TraceBlockTbl WHERE DataBaseEntryId>=" + sqlNumber(fromId) + " AND DataBaseEntryId<=" +
                          sqlNumber(toId) + " AND LoggerModuleName LIKE 'complexFilter%'";
  const int32_t rc = sqliteDb_.execute(SqlCommand(sql));
  if (rc != 0) {
    logError("deleteFilterTraceBlocksByDbId", "failed: " + sql + ", err=" + std::to_string(rc));
    return -2;
  }
  return 0;
}

int32_t ReferenceDb::deleteTraceBlocksByDbId(uint64_t fromId, uint64_t toId) {
  if (!dbOpen_) return -1;
  const std::string statements[] = {
      "DELETE FROM TraceBlockTbl WHERE DataBaseEntryId>=" + sqlNumber(fromId) + " AND DataBaseEntryId<=" + sqlNumber(toId),
      "UPDATE TraceSummaryTbl SET Valid = 0 WHERE DataBaseEntryId>=(SELECT MAX(DataBaseEntryId) FROM TraceSummaryTbl "
      "WHERE DataBaseEntryId<=" + sqlNumber(fromId) + ") AND DataBaseEntryId<=" + sqlNumber(toId)};
  for (const std::string& sql : statements) {
    const int32_t rc = sqliteDb_.execute(SqlCommand(sql));
    if (rc != 0) {
      logError("deleteTraceBlocksByDbId", "failed: " + sql + ", err=" + std::to_string(rc));
      return -2;
    }
  }
  return 0;
}

int32_t ReferenceDb::deleteTraceSummaryByStartUpId(uint64_t startUpDbId) {
  return execute(SqlCommand("DELETE FROM TraceSummaryTbl WHERE StartUpDbIdLink=" + sqlNumber(startUpDbId)));
}

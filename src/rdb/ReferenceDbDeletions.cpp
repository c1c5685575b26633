// Deleting events, trace blocks and trace summaries.

#include "rdb/RdbDbLog.h"
#include "rdb/ReferenceDb.h"

using rdblog::logError;

// Both ends of the time window are included.
int32_t ReferenceDb::deleteEvents(uint64_t from, uint64_t to) {
  return execute(SqlBuilder("DELETE FROM EventTbl WHERE ").between("EventTimeUTC", from, to).take());
}

// The type is matched by the name printNgEventType prints. The ESCAPE clause belongs to the
// escaping of that name: it makes a backslash before "_" stand for a plain underscore.
int32_t ReferenceDb::deleteEvents(uint64_t from, uint64_t to, eventid_t type) {
  std::ostringstream name;
  printNgEventType(name, type);
  // Event-type names hold "_"; matched as plain text so MARKER never takes MARKER_CLEAR along.
  return execute(SqlBuilder("DELETE FROM EventTbl WHERE ")
                     .between("EventTimeUTC", from, to)
                     .text(" AND Type LIKE ")
                     .value(SqlValue::text(escapeLikePattern(name.str())))
                     .text(" ESCAPE '\\'")
                     .take());
}

// Rows are found by id alone; the other fields of the records play no part. One transaction spans
// the whole loop, a failed row does not stop it, and an empty list returns 0.
int32_t ReferenceDb::deleteEvents(RdbEventTbl& events) {
  TransactionScope transaction(sqliteDb_);
  int32_t rc = 0;
  for (const RdbEvent& event : events) {
    rc = execute(SqlBuilder("DELETE FROM EventTbl WHERE ").equal("DataBaseEntryId", event.DataBaseEntryId).take());
  }
  return rc;
}

int32_t ReferenceDb::deleteEventsByDbId(uint64_t fromId, uint64_t toId) {
  return execute(SqlBuilder("DELETE FROM EventTbl WHERE ").between("DataBaseEntryId", fromId, toId).take());
}

// Removes the block row only. Summaries keep their Valid flag here, while deleteTraceBlocksByDbId
// clears it.
int32_t ReferenceDb::deleteTraceBlock(uint64_t dbId) {
  return execute(SqlBuilder("DELETE FROM TraceBlockTbl WHERE ").equal("DataBaseEntryId", dbId).take());
}

// Takes blocks that overlap the window, not just those inside it. For 100 to 200, blocks 50-120
// and 180-300 go, while 10-90 stays.
int32_t ReferenceDb::deleteTraceBlocks(uint64_t from, uint64_t to) {
  if (!dbOpen_) return -1;
  return execute(SqlBuilder("DELETE FROM TraceBlockTbl WHERE ")
                     .atLeast("DataEndTimeUTC", from)
                     .text(" AND ")
                     .atMost("DataStartTimeUTC", to)
                     .take());
}

// Joins neighbouring ids into ranges to need fewer statements: 5, 6, 7, 10 become 5-7 and 10-10.
// This relies on ascending ids, so the caller's list is sorted in place and stays sorted.
int32_t ReferenceDb::deleteTraceBlocks(RdbTraceBlockTbl& blocks) {
  if (!dbOpen_) return -1;
  if (blocks.empty()) return 0;
  blocks.sortByDataBaseEntryId();
  TransactionScope transaction(sqliteDb_);
  auto deleteRun = [this](uint64_t first, uint64_t last) {
    return sqliteDb_.execute(
        SqlBuilder("DELETE FROM TraceBlockTbl WHERE ").between("DataBaseEntryId", first, last).take());
  };
  uint64_t first = blocks.front().DataBaseEntryId;
  uint64_t last = first;
  for (size_t i = 1; i < blocks.size(); ++i) {
    const uint64_t id = blocks[i].DataBaseEntryId;
    // The span is tested before it grows, so a run holds at most 992 ids: starting at 1 it ends at
    // 992, and 993 opens the next. A duplicate id also opens a new run, whose delete simply finds
    // that row gone.
    if (id == last + 1 && last - first <= 990) {
      last = id;
      continue;
    }
    const int32_t rc = deleteRun(first, last);
    if (rc != 0) {
      logError("deleteTraceBlocks", "DELETE FROM TraceBlockTbl WHERE DataBaseEntryId>=" + std::to_string(first) +
                                        " AND DataBaseEntryId<=" + std::to_string(last) + " failed!");
      return rc;
    }
    first = last = id;
  }
  // The loop deletes a run only when the next one begins, so the last run, or the only one, is
  // still pending here.
  const int32_t rc = deleteRun(first, last);
  if (rc != 0) {
    logError("deleteTraceBlocks", "failed: DELETE FROM TraceBlockTbl WHERE DataBaseEntryId>=" + std::to_string(first) +
                                      " AND DataBaseEntryId<=" + std::to_string(last));
  }
  return rc;
}

// Limits the range to blocks whose module name begins with complexFilter; other blocks with ids in
// the range stay.
int32_t ReferenceDb::deleteFilterTraceBlocksByDbId(uint64_t fromId, uint64_t toId) {
  if (!dbOpen_) return -1;
  const SqlCommand cmd = SqlBuilder("DELETE FROM TraceBlockTbl WHERE ")
                             .between("DataBaseEntryId", fromId, toId)
                             .text(" AND LoggerModuleName LIKE 'complexFilter%'")
                             .take();
  const int32_t rc = sqliteDb_.execute(cmd);
  if (rc != 0) {
    logError("deleteFilterTraceBlocksByDbId", "failed: " + cmd.describe() + ", err=" + std::to_string(rc));
    return -2;
  }
  return 0;
}

// Summaries are kept but marked as not valid, and only after the blocks were deleted, since the
// loop stops at the first failure.
int32_t ReferenceDb::deleteTraceBlocksByDbId(uint64_t fromId, uint64_t toId) {
  if (!dbOpen_) return -1;
  // The summaries from the one the first id belongs to (the last one at or before it) on.
  const SqlCommand statements[] = {
      SqlBuilder("DELETE FROM TraceBlockTbl WHERE ").between("DataBaseEntryId", fromId, toId).take(),
      SqlBuilder("UPDATE TraceSummaryTbl SET Valid = 0 WHERE ")
          .atLeastExpression("DataBaseEntryId",
                             [fromId](SqlBuilder& b) {
                               // The first id may lie in the middle of a cycle whose summary has a
                               // smaller id. With summaries 10, 30 and 50, the range 35 to 60
                               // starts from 30 and marks 30 and 50.
                               b.unsignedMax("DataBaseEntryId", "TraceSummaryTbl",
                                             [fromId](SqlBuilder& w) { w.atMost("DataBaseEntryId", fromId); });
                             })
          .text(" AND ")
          .atMost("DataBaseEntryId", toId)
          .take()};
  for (const SqlCommand& cmd : statements) {
    const int32_t rc = sqliteDb_.execute(cmd);
    if (rc != 0) {
      logError("deleteTraceBlocksByDbId", "failed: " + cmd.describe() + ", err=" + std::to_string(rc));
      return -2;
    }
  }
  return 0;
}

// Selects by the linked start-up event's id, not by the summary's own id.
int32_t ReferenceDb::deleteTraceSummaryByStartUpId(uint64_t startUpDbId) {
  return execute(SqlBuilder("DELETE FROM TraceSummaryTbl WHERE ").equal("StartUpDbIdLink", startUpDbId).take());
}

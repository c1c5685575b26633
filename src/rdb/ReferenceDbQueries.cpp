// Reading rows of the reference database into records, and the channel condition.

#include <algorithm>
#include <cstdio>

#include "rdb/RdbDbLog.h"
#include "rdb/ReferenceDb.h"

using rdblog::logError;

namespace {

// The condition of one channel, or nothing for a bus without a column. False for a MOST
// sub-channel outside 0 to 2, which has no text to match.
bool channelClause(busid_t bus, uint8_t number, std::string& clause) {
  // Each case that ends in break sets the column, and the other cases return, so the pointer is
  // not null when the LIKE text is built below the switch.
  const char* column = nullptr;
  switch (bus) {
    case BUSID_CAN: column = "CAN_CANextData"; break;
    case BUSID_SERIAL: column = "SerialData"; break;
    case BUSID_FLEXRAY: column = "FlexRayData"; break;
    case BUSID_LIN: column = "LINData"; break;
    case BUSID_ETHERNET: column = "EthernetData"; break;
    case BUSID_CAMERA: column = "CameraData"; break;
    case BUSID_ANALOG: column = "AnalogData"; break;
    case BUSID_MOST25:
      switch (number) {
        case 0: clause = "MOST25Data LIKE '%Ctr%' "; return true;
        case 1: clause = "MOST25Data LIKE '%Async%' "; return true;
        // LIKE ignores case, so "Sync" alone would also find every "Async".
        case 2: clause = "replace(lower(MOST25Data),'async','') LIKE '%sync%' "; return true;
        default: return false;
      }
    case BUSID_MOST150:
      switch (number) {
        case 0: clause = "MOST150Data LIKE '%Ctr%' "; return true;
        case 1: clause = "MOST150Data LIKE '%MDP%' "; return true;
        case 2: clause = "MOST150Data LIKE '%MEP%' "; return true;
        default: return false;
      }
    // An empty clause with a true result means "no condition for this bus". The caller skips the
    // entry instead of rejecting the list.
    default: clause.clear(); return true;
  }
  char digits[8];
  // The number is padded to at least two digits, so channel 3 is searched as "03" and channel 12
  // as "12". The largest uint8_t value, 255, needs three digits and still fits the buffer.
  std::snprintf(digits, sizeof digits, "%02u", static_cast<unsigned>(number));
  // The trailing space is part of the contract: getChannelsSqlQuery appends "OR " directly after a
  // clause.
  clause = std::string(column) + " LIKE '%" + digits + "%' ";
  return true;
}

}  // namespace

// Joins the clauses of all channels with OR and adds no parentheses around them. CAN 1 and CAN 2
// give "CAN_CANextData LIKE '%01%' OR CAN_CANextData LIKE '%02%' ". A channel listed twice is
// written twice, which does not change the rows found. The list is taken by value, so sorting it
// leaves the caller's order alone.
std::string ReferenceDb::getChannelsSqlQuery(ChannelList channels, bool* valid) {
  // Only the bus is compared. The stable sort keeps the channels of one bus in the order given, so
  // the text is the same for the same input.
  std::stable_sort(channels.begin(), channels.end(),
                   [](const auto& a, const auto& b) { return static_cast<int32_t>(a.first) < static_cast<int32_t>(b.first); });
  std::string text;
  if (valid != nullptr) *valid = true;
  for (const auto& [bus, number] : channels) {
    std::string clause;
    if (!channelClause(bus, number, clause)) {
      // One bad entry discards the clauses already joined. The empty text returned is also what an
      // empty list gives, so only the valid flag tells the two apart.
      if (valid != nullptr) *valid = false;
      return {};
    }
    if (clause.empty()) continue;
    if (!text.empty()) text += "OR ";
    text += clause;
  }
  return text;
}

std::string ReferenceDb::getChannelsSqlQueryNew(ChannelList channels, bool* valid) {
  return getChannelsSqlQuery(std::move(channels), valid);
}

// The overloads that build a filtered statement end here. Only the read of the whole table calls
// getTbl itself, because it also passes a row count.
int32_t ReferenceDb::getTraceBlockTbl(const SqlCommand& statement, RdbTraceBlockTbl& out) {
  return sqliteDb_.getTbl(statement, out, *traceBlockBinding_);
}

int32_t ReferenceDb::getEventTbl(const SqlCommand& statement, RdbEventTbl& out) {
  return sqliteDb_.getTbl(statement, out, *eventBinding_);
}

int32_t ReferenceDb::getTraceSummaryTbl(const SqlCommand& statement, RdbTraceSummaryTbl& out) {
  return sqliteDb_.getTbl(statement, out, *traceSummaryBinding_);
}

int32_t ReferenceDb::getVersionTbl(const SqlCommand& statement, RdbVersionTbl& out) {
  return sqliteDb_.getTbl(statement, out, *versionBinding_);
}

namespace {

// Appends the channel condition; false (with an error line) when the list cannot be expressed.
bool addChannelCondition(std::string& sql, const ReferenceDb::ChannelList& channels, const char* prefix,
                         const char* suffix, const char* method) {
  // No channels means no restriction, which is a success and leaves the statement as it was.
  if (channels.empty()) return true;
  bool valid = true;
  const std::string filter = ReferenceDb::getChannelsSqlQuery(channels, &valid);
  if (!valid) {
    logError(method, "invalid channel list: a MOST sub-channel must be 0, 1 or 2");
    return false;
  }
  // Nothing is added, not even the prefix, when no bus in the list has a column. Otherwise the
  // statement would contain an empty " AND ()", which is not valid SQL.
  if (filter.empty()) return true;
  // AND binds tighter than OR in SQL, so callers that already have a condition pass parentheses in
  // the prefix and suffix. Without them the second channel clause would match rows outside the
  // time or id range.
  sql += prefix + filter + suffix;
  return true;
}

}  // namespace

int32_t ReferenceDb::getTraceBlockTbl(RdbTraceBlockTbl& out, const ChannelList& channels) {
  std::string sql = "SELECT * FROM TraceBlockTbl";
  // The channel clauses are the whole condition here, so they need no parentheses. A list that
  // cannot be expressed returns -3 before the database is asked.
  if (!addChannelCondition(sql, channels, " WHERE ", "", "getTraceBlockTbl")) return -3;
  // A filtered read may return few rows, so the size of the whole table is not counted for it.
  if (!channels.empty()) return getTraceBlockTbl(SqlCommand(sql), out);
  // The whole table: its row count reserves the list once instead of growing it step by step.
  const int32_t rows = sqliteDb_.getRowsCount(traceBlockBinding_->getTableName());
  // A count that is zero or negative becomes a reserve of 0, and the read still runs.
  return sqliteDb_.getTbl(SqlCommand(sql), out, *traceBlockBinding_, rows > 0 ? static_cast<size_t>(rows) : 0);
}

int32_t ReferenceDb::getTraceBlockTbl(uint64_t from, uint64_t to, RdbTraceBlockTbl& out, const ChannelList& channels) {
  SqlBuilder b("SELECT * FROM TraceBlockTbl WHERE (");
  // Finds blocks that overlap the range, not just those inside it: the end must be at or after
  // "from" and the start at or before "to". For 100 to 200, a block from 50 to 120 is found, and
  // one from 201 to 300 is not.
  b.atLeast("DataEndTimeUTC", from).text(" AND ").atMost("DataStartTimeUTC", to).text(")");
  std::string channelText;
  if (!addChannelCondition(channelText, channels, " AND (", ")", "getTraceBlockTbl")) return -3;
  return getTraceBlockTbl(b.text(channelText).take(), out);
}

int32_t ReferenceDb::getTraceBlockTblByEndTime(uint64_t from, uint64_t to, RdbTraceBlockTbl& out) {
  return getTraceBlockTbl(SqlBuilder("SELECT * FROM TraceBlockTbl WHERE ").between("DataEndTimeUTC", from, to).take(),
                          out);
}

int32_t ReferenceDb::getTraceBlockTblById(uint64_t fromId, uint64_t toId, RdbTraceBlockTbl& out,
                                          const ChannelList& channels) {
  SqlBuilder b("SELECT * FROM TraceBlockTbl WHERE ");
  // Both ids are included. If fromId is greater than toId, the builder writes the constant
  // condition 0 and no row matches.
  b.between("DataBaseEntryId", fromId, toId);
  std::string channelText;
  if (!addChannelCondition(channelText, channels, " AND (", ")", "getTraceBlockTblById")) return -3;
  return getTraceBlockTbl(b.text(channelText).take(), out);
}

int32_t ReferenceDb::getTraceBlockTblById(uint64_t fromId, RdbTraceBlockTbl& out) {
  return getTraceBlockTbl(SqlBuilder("SELECT * FROM TraceBlockTbl WHERE ").atLeast("DataBaseEntryId", fromId).take(),
                          out);
}

int32_t ReferenceDb::getFilterTraceBlockTblById(uint64_t fromId, uint64_t toId, RdbTraceBlockTbl& out,
                                                const ChannelList& channels) {
  SqlBuilder b("SELECT * FROM TraceBlockTbl WHERE ");
  b.between("DataBaseEntryId", fromId, toId).text(" AND LoggerModuleName LIKE 'complexFilter%'");
  std::string channelText;
  if (!addChannelCondition(channelText, channels, " AND (", ")", "getFilterTraceBlockTblById")) return -3;
  return getTraceBlockTbl(b.text(channelText).take(), out);
}

int32_t ReferenceDb::getTraceBlockTblCorrupt(RdbTraceBlockTbl& out) {
  if (!dbOpen_) return -1;
  // Module names of corrupt blocks end in "_corrupt"; the underscore is meant literally.
  return getTraceBlockTbl(SqlCommand("SELECT * FROM TraceBlockTbl WHERE LoggerModuleName LIKE '%\\_corrupt' ESCAPE '\\'"),
                          out);
}

int32_t ReferenceDb::getLastTraceBlock(RdbTraceBlock& out) {
  RdbTraceBlockTbl list;
  // The outcome is judged by the list alone: -4 is returned whenever it stays empty. Blocks with
  // an end time of 0 are left out of the search.
  getTraceBlockTbl(newestRowCommand("TraceBlockTbl", "DataEndTimeUTC<>0"), list);
  if (list.empty()) return -4;
  out = list.front();
  return 0;
}

// Looks for a trace block with this id first and for an event second. The result is 0 when neither
// exists, so a caller cannot tell that from a stored time of 0.
uint64_t ReferenceDb::getStartTimeById(uint64_t dbId) {
  RdbTraceBlockTbl blocks;
  getTraceBlockTblById(dbId, dbId, blocks, {});
  if (!blocks.empty()) return blocks.front().DataStartTimeUTC;
  RdbEventTbl events;
  getEventTblById(dbId, dbId, events);
  return events.empty() ? 0 : events.front().EventTimeUTC;
}

uint64_t ReferenceDb::getEndTimeById(uint64_t dbId) {
  RdbTraceBlockTbl blocks;
  getTraceBlockTblById(dbId, dbId, blocks, {});
  if (!blocks.empty()) return blocks.front().DataEndTimeUTC;
  RdbEventTbl events;
  getEventTblById(dbId, dbId, events);
  // An event has a single time, so getStartTimeById and getEndTimeById return the same value for
  // an event id.
  return events.empty() ? 0 : events.front().EventTimeUTC;
}

int32_t ReferenceDb::getEventTbl(RdbEventTbl& out) {
  const int32_t rows = sqliteDb_.getRowsCount(eventBinding_->getTableName());
  return sqliteDb_.getTbl(SqlCommand("SELECT * FROM EventTbl"), out, *eventBinding_,
                          rows > 0 ? static_cast<size_t>(rows) : 0);
}

int32_t ReferenceDb::getEventTbl(uint64_t from, uint64_t to, RdbEventTbl& out) {
  return getEventTbl(SqlBuilder("SELECT * FROM EventTbl WHERE ").between("EventTimeUTC", from, to).take(), out);
}

int32_t ReferenceDb::getEventTblById(uint64_t fromId, uint64_t toId, RdbEventTbl& out) {
  return getEventTbl(SqlBuilder("SELECT * FROM EventTbl WHERE ").between("DataBaseEntryId", fromId, toId).take(), out);
}

int32_t ReferenceDb::getEventTblByType(eventid_t type, RdbEventTbl& out) {
  std::ostringstream name;
  // The Type column is compared with the printed name of the type, so the text from
  // printNgEventType has to match what is stored.
  printNgEventType(name, type);
  return getEventTbl(SqlCommand("SELECT * FROM EventTbl WHERE Type=?", {SqlValue::text(name.str())}), out);
}

int32_t ReferenceDb::getLastEvent(RdbEvent& out) {
  RdbEventTbl list;
  getEventTbl(newestRowCommand("EventTbl", ""), list);
  if (list.empty()) return -4;
  out = list.front();
  // Success is 1 here, while getLastTraceBlock returns 0. Callers have to test for a negative
  // result, as removeTraceBlockWithEventsById does.
  return 1;
}

int32_t ReferenceDb::getTraceSummaryTbl(RdbTraceSummaryTbl& out) {
  return getTraceSummaryTbl(SqlCommand("SELECT * FROM TraceSummaryTbl"), out);
}

int32_t ReferenceDb::getTraceSummaryTblByStartUpId(RdbTraceSummaryTbl& out, uint64_t startUpDbId) {
  return getTraceSummaryTbl(
      SqlBuilder("SELECT * FROM TraceSummaryTbl WHERE ").equal("StartUpDbIdLink", startUpDbId).take(), out);
}

// Lifecycle, statement execution, inserts and updates of the reference database.

#include "rdb/ReferenceDb.h"

#include <unistd.h>

#include <cstdio>
#include <type_traits>

#include "common/ClientLogHandler.h"
#include "rdb/RdbDbLog.h"

using rdblog::logError;
using rdblog::logInfo;
using rdblog::logWarning;

// All four table bindings start on the newest format's columns, and no file is opened here. openDb
// and createNewFile later move the bindings to another format when the file or the caller asks for
// one.
ReferenceDb::ReferenceDb(int32_t logLevel)
    : sqliteDb_(logLevel),
      traceBlockBinding_(std::make_unique<RdbSqlTraceBlockTbl>(kFormatVersion)),
      traceSummaryBinding_(std::make_unique<RdbSqlTraceSummaryTbl>(kFormatVersion)),
      eventBinding_(std::make_unique<RdbSqlEventTbl>(kFormatVersion)),
      versionBinding_(std::make_unique<RdbSqlVersionTbl>(kFormatVersion)) {}

// The file is closed while the bindings still exist. closeDb just returns -1 for an object that
// has no file open, so its result is ignored.
ReferenceDb::~ReferenceDb() {
  closeDb();
  versionBinding_.reset();
  eventBinding_.reset();
  traceSummaryBinding_.reset();
  traceBlockBinding_.reset();
}

// Switches the existing binding objects in place and leaves the version table's binding alone. The
// change outlives closeDb; clearAllTbls undoes it at the next open.
void ReferenceDb::setTableFormatVersion(const std::string& formatVersion) {
  traceBlockBinding_->resetColumns(formatVersion);
  eventBinding_->resetColumns(formatVersion);
  traceSummaryBinding_->resetColumns(formatVersion);
}

// Replaces the binding objects themselves, the version table's included, so a pointer or reference
// to an old binding dangles afterwards. It has to run before createTables, which builds the tables
// from whatever the bindings describe.
void ReferenceDb::createTableBindings(const std::string& formatVersion) {
  traceBlockBinding_ = std::make_unique<RdbSqlTraceBlockTbl>(formatVersion);
  traceSummaryBinding_ = std::make_unique<RdbSqlTraceSummaryTbl>(formatVersion);
  eventBinding_ = std::make_unique<RdbSqlEventTbl>(formatVersion);
  versionBinding_ = std::make_unique<RdbSqlVersionTbl>(formatVersion);
}

// Stops at the first table that fails and leaves the ones before it in the database; closing the
// file is up to the caller.
int32_t ReferenceDb::createTables() {
  int32_t rc = 0;
  const SqlTblBase* bindings[] = {traceBlockBinding_.get(), traceSummaryBinding_.get(), eventBinding_.get(),
                                  versionBinding_.get()};
  for (const SqlTblBase* binding : bindings) {
    rc = sqliteDb_.createTable(*binding);
    if (rc < 0) {
      if (binding == versionBinding_.get()) logError("createTables", "failed to create: " + binding->getTableName());
      return rc;
    }
  }
  return rc;
}

// Every binding, the summaries' included, goes back to the newest columns: a binding left on
// the columns of a file opened earlier would write the wrong columns into the next file.
void ReferenceDb::clearAllTbls() {
  traceBlockBinding_->resetColumns("");
  eventBinding_->resetColumns("");
  versionBinding_->resetColumns("");
  traceSummaryBinding_->resetColumns("");
}

// The setting belongs to the connection, not to the file, so it is repeated after each open. With
// secure_delete off, SQLite does not overwrite deleted content with zeros, which saves writes. It
// goes through execute and therefore needs dbOpen_ to be set already.
int32_t ReferenceDb::optimizeDataBase() {
  static const char* const kStatements[] = {"PRAGMA secure_delete = 0"};
  for (const char* statement : kStatements) {
    const int32_t rc = execute(SqlCommand(statement));
    if (rc != 0) {
      logError("optimizeDataBase", std::string("failed: ") + statement + ", err=" + std::to_string(rc));
      return rc;
    }
  }
  return 0;
}

namespace {

// Tests by opening, so a file that exists but may not be read counts as absent.
bool fileReadable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace

// Returns -1 when a file is already open (that file stays open), -6 when the file is absent and
// was not created, -2 when SQLite cannot open it and -5 when the version differs and compatible is
// false. A failure after the open closes the file again, so the object can be used for another
// attempt.
int32_t ReferenceDb::openDb(const std::string& path, bool compatible, bool createIfMissing,
                            const std::string& formatVersion) {
  if (dbOpen_) {
    logError("openDb", "Already open");
    return -1;
  }
  if (wasOpened_) clearAllTbls();
  if (!fileReadable(path)) {
    if (!createIfMissing) return -6;
    // createDb leaves the file closed, with its tables and version row written, so the code below
    // treats a new file just like one that was there before.
    if (createDb(path, formatVersion, false) != 0) return -6;
  }
  if (sqliteDb_.openDb(path, false, false) != 0) return -2;
  // Set before the first query: execute refuses to run without it, and closeDb on the error paths
  // below would return without closing anything.
  dbOpen_ = true;
  wasOpened_ = true;

  uint64_t maxId = 0;
  int32_t rc = getMaxDataBaseEntryId(&maxId);
  if (rc != 0) {
    closeDb();
    return rc;
  }
  nextDataBaseEntryId_ = maxId;
  RdbVersion version;
  rc = getFormatVersion(version);
  if (rc != 0) {
    closeDb();
    return rc;
  }
  compatibleMode_ = false;
  // A caller that allows creation and names a format skips the version comparison. A file just
  // created in an older format would not equal kFormatVersion, although createDb has already put
  // the bindings on its columns.
  const bool accepted = version.Version == kFormatVersion || (createIfMissing && !formatVersion.empty());
  if (!accepted) {
    const std::string text =
        std::string("Version check mismatch. Supported v") + kFormatVersion + " != v" + version.Version;
    if (!compatible) {
      logWarning("openDb", text);
      closeDb();
      return -5;
    }
    logInfo("openDb", text);
    // From here on statements are built for the file's own format rather than the newest one. This
    // is how RdbWrapper, which passes compatible as true, reads older files.
    setTableFormatVersion(version.Version);
    compatibleMode_ = true;
  }
  // Only now does the member hold a free id: with 41 as the highest id found, the next insert that
  // assigns ids uses 42.
  ++nextDataBaseEntryId_;
  // The result is ignored on purpose of the flow: a refused setting is logged, and the file stays
  // open and usable.
  optimizeDataBase();
  return 0;
}

// To be called only while no file is open. Without overwrite an existing file counts as success
// and is left untouched, but the bindings have been switched to formatVersion by then.
int32_t ReferenceDb::createDb(const std::string& path, const std::string& formatVersion, bool overwrite) {
  if (!formatVersion.empty()) createTableBindings(formatVersion);
  if (fileReadable(path)) {
    if (!overwrite) return 0;
    if (::unlink(path.c_str()) != 0) {
      logError("createDb", "failed to remove file: " + path);
      return -2;
    }
  }
  if (sqliteDb_.openDb(path, false, false) != 0) return -2;
  dbOpen_ = true;
  int32_t rc = createTables();
  if (rc < 0) {
    closeDb();
    return rc;
  }
  // Goes through execute, hence after dbOpen_ is set. openDb reads this row back and rejects a
  // file that does not have exactly one.
  rc = insertVersion(RdbVersion("FormatVersion", formatVersion.empty() ? kFormatVersion : formatVersion));
  if (rc < 0) {
    closeDb();
    return rc;
  }
  closeDb();
  return 0;
}

// First half of a pair: on success the file stays open inside a transaction, the caller inserts
// its rows, and finishNewFile commits them. On failure the file is closed but stays on disk, and
// the caller removes it, as saveToRdbFile does.
int32_t ReferenceDb::createNewFile(const std::string& path, const std::string& formatVersion) {
  if (dbOpen_) {
    logError("createNewFile", "Already open");
    return -1;
  }
  if (fileReadable(path)) {
    logError("createNewFile", "file exists: " + path);
    return -2;
  }
  if (wasOpened_) clearAllTbls();
  if (!formatVersion.empty()) createTableBindings(formatVersion);
  if (sqliteDb_.openDb(path, false, false) != 0) return -2;
  dbOpen_ = true;
  wasOpened_ = true;
  compatibleMode_ = false;
  int32_t rc = optimizeDataBase();
  // No journal file: until the file is complete nobody else has it, and a failed write throws
  // it away, so a journal on disk would only cost a file and four syncs. It is kept in memory
  // rather than switched off, since defensive mode (which every connection keeps) refuses "off",
  // and a failed statement can still be undone; pages past the new file's end are never
  // journaled, so it stays small. The commit's sync of the file is then its one sync: set after
  // optimizeDataBase, whose settings for files changed in place do not hold for a new one. The
  // mode is set before the transaction begins, which may not change it; where it is refused, the
  // file is written all the same, only more slowly.
  if (rc == 0) sqliteDb_.setJournalMode("MEMORY");
  if (rc == 0) rc = sqliteDb_.execute("PRAGMA synchronous = FULL");
  // The tables, the version row and the rows inserted later share this transaction, so an
  // unfinished file never holds a committed part of them.
  if (rc == 0) rc = sqliteDb_.sqlBegin();
  if (rc == 0) rc = createTables();
  if (rc == 0) rc = insertVersion(RdbVersion("FormatVersion", formatVersion.empty() ? kFormatVersion : formatVersion));
  if (rc != 0) {
    closeDb();
    // saveToRdbFile tests for a result below 0, so a positive code must not get out as it is: 5
    // becomes -2, while -1 stays -1.
    return rc < 0 ? rc : -2;
  }
  nextDataBaseEntryId_ = 1;
  return 0;
}

// closeDb runs even when the commit failed, so the object does not stay open. Only 0 means that
// the file is complete: SQLite rolls back a transaction that is still open when its connection
// closes.
int32_t ReferenceDb::finishNewFile() {
  if (!dbOpen_) return -1;
  const int32_t committed = sqliteDb_.sqlCommit();
  const int32_t closed = closeDb();
  return committed == 0 && closed == 0 ? 0 : -2;
}

int32_t ReferenceDb::closeDb() {
  if (!dbOpen_) return -1;
  // Has to come before the close, because an in-memory database is gone once its connection
  // closes.
  if (sqliteDb_.isInMemory()) sqliteDb_.saveDatabaseFromMemoryToFile("");
  // Cleared before the close is tried, so the object counts as closed even if SQLite reports an
  // error; only the return value tells.
  dbOpen_ = false;
  return sqliteDb_.closeDb() == 0 ? 0 : -1;
}

// Folds every SQLite error into -2 after logging the real code; -1 means that no file is open.
int32_t ReferenceDb::execute(const SqlCommand& statement) {
  if (!dbOpen_) {
    logError("execute", statement.describe() + ": RDB not open");
    return -1;
  }
  const int32_t rc = sqliteDb_.execute(statement);
  if (rc != 0) {
    logError("execute", statement.describe() + ": failed with Sqlite3Db error " + std::to_string(rc));
    return -2;
  }
  return 0;
}

int32_t ReferenceDb::insertVersion(const RdbVersion& version) {
  return execute(versionBinding_->getSqlInsertCmd(version));
}

// LIKE without wildcards ignores ASCII case. Exactly one row must match: none or two give -2, and
// out is then left unchanged.
int32_t ReferenceDb::getFormatVersion(RdbVersion& out) {
  RdbVersionTbl versions;
  const int32_t rc = getVersionTbl(SqlCommand("SELECT * FROM " + versionBinding_->getTableName() + " WHERE " +
                                              versionBinding_->columnName(1) + " LIKE 'FormatVersion'"),
                                   versions);
  if (rc < 0) return rc;
  if (versions.size() != 1) return -2;
  out = versions.front();
  return 0;
}

// Returns 0 when no file is open, 1 for a database on disk and 2 for one in memory.
uint8_t ReferenceDb::getMemoryState() {
  if (!dbOpen_) {
    logError("getMemoryState", "DB is not open");
    return 0;
  }
  return sqliteDb_.isInMemory() ? 2 : 1;
}

int32_t ReferenceDb::moveDiskDbToMem() {
  if (!dbOpen_) {
    logError("moveDiskDbToMem", "DB is not open");
    return -1;
  }
  sqliteDb_.moveDatabaseToMemory();
  return 0;
}

int32_t ReferenceDb::saveMemDBToDisk() {
  if (!dbOpen_) {
    logError("saveMemDBToDisk", "DB is not open");
    return -1;
  }
  sqliteDb_.saveDatabaseFromMemoryToFile("");
  return 0;
}

// ---- inserts and updates

namespace {

template <typename Record>
std::string textOf(const Record& record) {
  std::ostringstream os;
  os << record;
  return os.str();
}

}  // namespace

// One prepared INSERT for the whole list, each record's values bound from where it lies. With
// assignIds a record takes the next id just before it is written, and the id moves on only when
// the row went in. A failed row stops the list unless keepGoing; the result is the first failed
// row's code then (-2 for a list that goes on, as each row's own execute would give), else 0.
template <typename List, typename Binding>
int32_t ReferenceDb::insertList(List& records, Binding& binding, bool assignIds, bool keepGoing) {
  // Both live outside the callback because it returns a reference to values that is read after the
  // callback has ended. Sharing them between rows also lets their memory be reused.
  std::vector<SqlValueView> values;
  std::vector<std::string> scratch;
  const int32_t rc = sqliteDb_.executeForRows(
      binding.insertStatementText(), records.size(),
      [&](size_t row) -> const std::vector<SqlValueView>& {
        // A const list, as insertAsIs passes it, could not compile the assignment, so it is
        // dropped at compile time.
        if constexpr (!std::is_const_v<List>) {
          if (assignIds) records[row].DataBaseEntryId = nextDataBaseEntryId_;
        }
        binding.insertValuesOf(records[row], values, scratch);
        return values;
      },
      [&](size_t row, int32_t code) {
        if (code != 0) {
          logError("insert", "failed to insert: " + textOf(records[row]));
          return keepGoing;
        }
        // A failed row does not use up its id. Starting at 10 in a list that goes on, the first
        // row is stored as 10, the second fails with 11, and the third is stored as 11.
        if (assignIds) ++nextDataBaseEntryId_;
        return true;
      });
  if (rc != 0 && keepGoing) return -2;
  return rc;
}

// Events, trace blocks and summaries draw on one counter: if an event gets 7, a block inserted
// next gets 8. Without assignId the event keeps the id it came with and the counter stands still.
int32_t ReferenceDb::insert(RdbEvent& event, bool assignId) {
  if (refused()) return -1;
  if (assignId) event.DataBaseEntryId = nextDataBaseEntryId_;
  if (sqliteDb_.execute(eventBinding_->getSqlInsertCmd(event)) != 0) {
    logError("insert", "SQL execute failed. err=-2");
    return -2;
  }
  if (assignId) ++nextDataBaseEntryId_;
  return 0;
}

int32_t ReferenceDb::insert(RdbEventTbl& events, bool assignIds) {
  if (refused()) return -1;
  // Outside a transaction SQLite commits each statement by itself, which would cost a long list
  // one commit per row.
  TransactionScope transaction(sqliteDb_);
  return insertList(events, *eventBinding_, assignIds, false);
}

// Does not move the id counter, which still stands at 1 after createNewFile. A caller that mixes
// this with assigned ids must keep the two ranges apart.
int32_t ReferenceDb::insertAsIs(const RdbEventTbl& events) {
  if (refused()) return -1;
  TransactionScope transaction(sqliteDb_);
  return insertList(events, *eventBinding_, false, false);
}

int32_t ReferenceDb::insert(RdbTraceBlock& block, bool assignId) {
  if (refused()) return -1;
  if (assignId) block.DataBaseEntryId = nextDataBaseEntryId_;
  if (sqliteDb_.execute(traceBlockBinding_->getSqlInsertCmd(block)) != 0) {
    logError("insert", "failed to insert Db-Id=" + std::to_string(nextDataBaseEntryId_) + ", err=-2");
    return -2;
  }
  if (assignId) ++nextDataBaseEntryId_;
  return 0;
}

int32_t ReferenceDb::insert(RdbTraceBlockTbl& blocks, bool assignIds) {
  if (refused()) return -1;
  TransactionScope transaction(sqliteDb_);
  return insertList(blocks, *traceBlockBinding_, assignIds, false);
}

int32_t ReferenceDb::insertAsIs(const RdbTraceBlockTbl& blocks) {
  if (refused()) return -1;
  TransactionScope transaction(sqliteDb_);
  return insertList(blocks, *traceBlockBinding_, false, false);
}

int32_t ReferenceDb::insert(RdbTraceSummary& summary) {
  if (refused()) return -1;
  summary.DataBaseEntryId = nextDataBaseEntryId_;
  if (sqliteDb_.execute(traceSummaryBinding_->getSqlInsertCmd(summary)) != 0) {
    logError("insert", "failed to insert Db-Id=" + std::to_string(nextDataBaseEntryId_) + ", err=-2");
    return -2;
  }
  ++nextDataBaseEntryId_;
  return 0;
}

// Unlike events and blocks, a summary that fails does not stop the list: it is logged, the others
// are still tried, and the result is -2.
int32_t ReferenceDb::insert(RdbTraceSummaryTbl& summaries, bool assignIds) {
  if (refused()) return -1;
  TransactionScope transaction(sqliteDb_);
  return insertList(summaries, *traceSummaryBinding_, assignIds, true);
}

int32_t ReferenceDb::insertAsIs(const RdbTraceSummaryTbl& summaries) {
  if (refused()) return -1;
  TransactionScope transaction(sqliteDb_);
  return insertList(summaries, *traceSummaryBinding_, false, true);
}

int32_t ReferenceDb::updateTraceBlock(const RdbTraceBlock& block) {
  if (!dbOpen_) return -1;
  SqlCommand cmd = traceBlockBinding_->getSqlUpdateCmd(block);
  cmd.sql += " WHERE " + traceBlockBinding_->columnName(1) + "=?";
  // Placeholders are bound in order, so the id must come after the values of the SET part, just as
  // its condition comes last in the text.
  cmd.params.push_back(SqlValue::unsignedInteger(block.DataBaseEntryId));
  return execute(cmd);
}

int32_t ReferenceDb::updateTraceSummary(const RdbTraceSummary& summary) {
  if (!dbOpen_) return -1;
  SqlCommand cmd = traceSummaryBinding_->getSqlUpdateCmd(summary);
  cmd.sql += " WHERE " + traceSummaryBinding_->columnName(1) + "=?";
  cmd.params.push_back(SqlValue::unsignedInteger(summary.DataBaseEntryId));
  return execute(cmd);
}

int32_t ReferenceDb::invalidateAllTraceSummaries() {
  return executeParts(std::string("UPDATE "), traceSummaryBinding_->getTableName(), " SET ",
                      traceSummaryBinding_->columnName(3), " = 0");
}

// Matches the start-up id exactly, whereas RdbWrapper::invalidateSummaryOfEntry searches by range.
// With summaries linked to 10 and 50, entry 30 invalidates the first one there, but here the
// caller has to pass 10.
int32_t ReferenceDb::invalidateTraceSummary(uint64_t startUpId) {
  return execute(SqlBuilder("UPDATE " + traceSummaryBinding_->getTableName() + " SET " +
                            traceSummaryBinding_->columnName(3) + " = 0 WHERE ")
                     .equal(traceSummaryBinding_->columnName(2), startUpId)
                     .take());
}

// The text travels as a bound value, so quotes in it need no escaping.
int32_t ReferenceDb::setTraceBlockComment(uint64_t dataBaseEntryId, const std::string& text) {
  return execute(SqlCommand("UPDATE TraceBlockTbl SET Comment=? WHERE DataBaseEntryId=?",
                            {SqlValue::text(text), SqlValue::unsignedInteger(dataBaseEntryId)}));
}

// Changes only the name stored in the row; the trace file on disk is not renamed.
int32_t ReferenceDb::setTraceBlockFileName(uint64_t dataBaseEntryId, const std::string& text) {
  return execute(SqlCommand("UPDATE TraceBlockTbl SET FileName=? WHERE DataBaseEntryId=?",
                            {SqlValue::text(text), SqlValue::unsignedInteger(dataBaseEntryId)}));
}

// An id that no row has still gives 0, since an UPDATE that matches nothing is no error in SQLite.
// The same holds for the two setters above.
int32_t ReferenceDb::setTraceBlockLoggerModuleName(uint64_t dataBaseEntryId, const std::string& text) {
  return execute(SqlCommand("UPDATE TraceBlockTbl SET LoggerModuleName=? WHERE DataBaseEntryId=?",
                            {SqlValue::text(text), SqlValue::unsignedInteger(dataBaseEntryId)}));
}

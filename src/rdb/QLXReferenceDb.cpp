/*
 * Extends each schema step of a reference database with the same step for the cluster table, whose
 * columns and SQL text come from one binding object. The base's step runs first, then the binding
 * follows with the same format version, so both describe the same file. Row access builds its
 * commands from that binding and runs them on the base's connection. Results are integer codes in
 * which 0 or a row count means success and negative values mean failure.
 */
#include "rdb/QLXReferenceDb.h"

#include "common/ClientLogHandler.h"

namespace {

void qlxReferenceDbLog(LogLevel level, const char* method, const std::string& text) {
  ClientLogHandler::log(level, std::string("QLXReferenceDb::") + method, text);
}

}  // namespace

// The binding is made here because a virtual call in the base's constructor would not reach this
// class. It therefore exists before the first setTableFormatVersion, which dereferences it.
QLXReferenceDb::QLXReferenceDb() : ReferenceDb(0), qlxBinding_(std::make_unique<QLXSqlTblUtil>(kFormatVersion)) {}

// The file is closed while the binding still exists: closing may write an in-memory copy back.
QLXReferenceDb::~QLXReferenceDb() { closeDb(); }

void QLXReferenceDb::setTableFormatVersion(const std::string& formatVersion) {
  ReferenceDb::setTableFormatVersion(formatVersion);
  qlxBinding_->resetColumns(formatVersion);
}

void QLXReferenceDb::createTableBindings(const std::string& formatVersion) {
  ReferenceDb::createTableBindings(formatVersion);
  // Replaces the object, where setTableFormatVersion only resets its columns: a reference taken
  // from qlxBinding() earlier ends here.
  qlxBinding_ = std::make_unique<QLXSqlTblUtil>(formatVersion);
}

int32_t QLXReferenceDb::createTables() {
  const int32_t rc = ReferenceDb::createTables();
  // A negative result of the base stops before the cluster table is added; otherwise the result is
  // that of the cluster table alone.
  if (rc < 0) return rc;
  return connection().createTable(*qlxBinding_);
}

void QLXReferenceDb::clearAllTbls() {
  ReferenceDb::clearAllTbls();
  qlxBinding_->resetColumns("");
}

// Stops at the first statement that fails; settings made before it stay in force. With the journal
// off SQLite cannot roll back, so a file whose writing failed has to be discarded, not repaired.
int32_t QLXReferenceDb::optimizeDataBase() {
  static const char* const kStatements[] = {"PRAGMA journal_mode = OFF", "PRAGMA secure_delete = 0",
                                            "PRAGMA synchronous = OFF"};
  for (const char* statement : kStatements) {
    const int32_t rc = execute(SqlCommand(statement));
    if (rc != 0) {
      qlxReferenceDbLog(LogLevel::Error, "optimizeDataBase",
                        std::string("failed: ") + statement + ", err=" + std::to_string(rc));
      return rc;
    }
  }
  return 0;
}

int32_t QLXReferenceDb::createQLXTbl() {
  if (!isOpen()) return -2;
  const int32_t rc = connection().createTable(*qlxBinding_);
  if (rc < 0) {
    closeDb();
    return rc;
  }
  return 0;
}

bool QLXReferenceDb::hasQLXTbl() {
  if (!isOpen()) return false;
  bool found = false;
  const int32_t rc = connection().execute(
      "SELECT name FROM sqlite_master WHERE type='table'",
      [](void* context, int columns, char** values, char**) {
        if (columns > 0 && values[0] != nullptr && std::string(values[0]) == "QLXTbl") *static_cast<bool*>(context) = true;
        // SQLite ends a query with an error when a row callback returns non-zero. The walk
        // therefore goes on after a match, or the rc test below would reject a table that was
        // found.
        return 0;
      },
      &found);
  return rc == 0 && found;
}

int32_t QLXReferenceDb::getQLXTbl(QLXTbl& out) {
  if (!isOpen()) return -1;
  const int32_t rc = connection().getTbl(SqlCommand("SELECT * FROM \"" + qlxBinding_->getTableName() + "\""), out,
                                         *qlxBinding_);
  // Folds the query's negative codes into -2, keeping -1 for a closed database. An existing table
  // without rows gives 0, which is no failure.
  return rc < 0 ? -2 : rc;
}

int32_t QLXReferenceDb::insert(const QLXTbl& rows) {
  if (!isOpen()) return -1;
  TransactionScope transaction(connection());
  int32_t rc = 0;
  for (const QLXTblEntry& row : rows) {
    rc = execute(qlxBinding_->getSqlInsertCmd(row));
    // Ends the loop at the first failure: if the second of three rows fails, its code is returned
    // and the third is never tried. An empty list returns 0.
    if (rc != 0) {
      qlxReferenceDbLog(LogLevel::Error, "insert", "failed to insert: " + row.toString());
      break;
    }
  }
  return rc;
}

int32_t QLXReferenceDb::insert(const QLXTblEntry& row) {
  if (!isOpen() || isCompatibleMode()) return -1;
  if (execute(qlxBinding_->getSqlInsertCmd(row)) != 0) {
    qlxReferenceDbLog(LogLevel::Error, "insert", "SQL execute failed. err=-2");
    return -2;
  }
  return 0;
}

int32_t QLXReferenceDb::insert(RdbEvent& event, bool assignId) {
  // A skipped event never reaches the base, so it gets no id even with assignId set. The positive
  // 1 sets it apart from failures below 0; a caller that tests only for non-zero would take it for
  // an error.
  if (!isStoredEvent(event)) return 1;
  return ReferenceDb::insert(event, assignId);
}

// Through the connection's nesting count, so that list inserts inside the transaction join it
// rather than fail on a second BEGIN.
int32_t QLXReferenceDb::beginTransaction() {
  qlxReferenceDbLog(LogLevel::Info, "beginTransaction", "QLX RDB: BEGIN TRANSACTION");
  if (!isOpen()) return -1;
  return connection().sqlBegin();
}

// Each successful beginTransaction needs its own call here, because the connection counts nested
// transactions.
int32_t QLXReferenceDb::endTransaction() {
  qlxReferenceDbLog(LogLevel::Info, "endTransaction", "QLX RDB: END TRANSACTION");
  if (!isOpen()) return -1;
  return connection().sqlCommit();
}

// Removes the rows but keeps the table, so hasQLXTbl stays true and getQLXTbl then reads 0 rows.
int32_t QLXReferenceDb::clearQLXTbl() { return execute(SqlCommand("DELETE FROM \"" + qlxBinding_->getTableName() + "\"")); }

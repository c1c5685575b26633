/*
 * Runs SQL on one SQLite connection and passes result rows to callbacks or table bindings; it can
 * also hold the database in memory and write it back. Commands with bound values go through
 * runStatement, plain texts through sqlite3_exec, and bulk inserts through their own loop over one
 * prepared statement. Return codes mix two ranges: 0 is success, positive values are SQLite codes
 * and negative ones are set here. Prepared statements may be kept between runs, and they must be
 * dropped before their connection is closed or replaced. Single-value queries leave their answer
 * in members that the calling method reads right afterwards.
 */
#include "rdb/Sqlite3Db.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "common/ConsoleOutput.h"
#include "platform/Clock.h"

namespace {

// SQLite numbers parameters from 1, hence i + 1. The first failure ends the loop: a value too many
// gives SQLITE_RANGE, whereas a "?" without a value stays NULL.
int bindAll(sqlite3_stmt* stmt, const std::vector<SqlValue>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    const SqlValue& p = params[i];
    int rc = SQLITE_OK;
    switch (p.kind) {
      case SqlValue::Kind::Null: rc = sqlite3_bind_null(stmt, index); break;
      case SqlValue::Kind::Integer: rc = sqlite3_bind_int64(stmt, index, p.number); break;
      case SqlValue::Kind::Text:
        // The length is passed, so NUL bytes inside a text are kept. SQLITE_TRANSIENT makes SQLite
        // take its own copy, so the statement does not depend on the lifetime of params.
        rc = sqlite3_bind_text(stmt, index, p.str.data(), static_cast<int>(p.str.size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// Unlike bindAll, this binds texts with SQLITE_STATIC: SQLite keeps only the address, so the
// characters must stay in place until the parameter is bound anew or cleared.
int bindViews(sqlite3_stmt* stmt, const std::vector<SqlValueView>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    const SqlValueView& v = values[i];
    // A text without characters may have no address; it is still the empty text, never NULL.
    const int rc = v.isText ? sqlite3_bind_text(stmt, index, v.text.data() != nullptr ? v.text.data() : "",
                                                static_cast<int>(v.text.size()), SQLITE_STATIC)
                            : sqlite3_bind_int64(stmt, index, v.number);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// Applies the protections every connection of ours gets. Triggers and views of a file never
// run: nothing of ours uses them, and a crafted file could otherwise change or delete rows
// whenever we insert one. A connection that cannot be protected is not used.
int protectConnection(sqlite3* db) {
  const struct {
    int option;
    int value;
  } settings[] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                  {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                  {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                  {SQLITE_DBCONFIG_ENABLE_VIEW, 0}};
  for (const auto& s : settings) {
    int now = -1;
    const int rc = sqlite3_db_config(db, s.option, s.value, &now);
    if (rc != SQLITE_OK) return rc;
    // The call reports the setting in force through `now`, and an SQLITE_OK alone does not show
    // that it changed. The start value -1 matches no wanted value, so a setting that was never
    // reported counts as a failure.
    if (now != s.value) return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

// Even after a failure *db may hold a connection, as SQLite usually hands one out for its error
// message. The caller must close it in either case; sqlite3_close accepts null.
int openProtected(const std::string& path, int flags, sqlite3** db) {
  int rc = sqlite3_open_v2(path.c_str(), db, flags, nullptr);
  if (rc == SQLITE_OK) rc = protectConnection(*db);
  return rc;
}

// Travels through the untyped context pointer of sqlite3_exec to processDdlRow, which creates the
// tables on `memory`.
struct DdlContext {
  sqlite3* memory;
  const Sqlite3Db* owner;
};

}  // namespace

Sqlite3Db::Sqlite3Db(int32_t logLevel) : logLevel_(logLevel) {}

// For a database held in memory, closeDb also writes it back to its file, so destroying the object
// can do I/O.
Sqlite3Db::~Sqlite3Db() {
  debug(2, "~Sqlite3Db", "DTOR");
  if (isOpen()) closeDb();
}

void Sqlite3Db::logLine(const char* level, const char* operation, const std::string& text) const {
  writeConsoleLine(std::string(level) + operation + "() " + text);
}

// The text is built before the level is looked at. Callers that would have to describe a whole
// command therefore test logLevel_ themselves first.
void Sqlite3Db::debug(int32_t minLevel, const char* operation, const std::string& text) const {
  if (logLevel_ >= minLevel) logLine("[DEBUG] ", operation, text);
}

int32_t Sqlite3Db::openDb(const std::string& path, bool readOnly, bool busyTimeout) {
  // A connection already open on this path is kept as it is, whatever readOnly and busyTimeout say
  // this time.
  if (isOpen() && path == fileName_) return 0;
  fileName_ = path;
  // One thread at a time uses a connection, so the library's per-call locking only costs time.
  const int flags = SQLITE_OPEN_NOMUTEX | (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  sqlite3* db = nullptr;
  const int rc = openProtected(fileName_, flags, &db);
  if (rc != SQLITE_OK) {
    logLine("[ERROR] ", "openDb", "open database " + fileName_ + " failed: " + sqlite3_errstr(rc));
    sqlite3_close(db);
    return rc;
  }
  if (isOpen()) closeDb();  // another file was open: callers close first, but never leak it
  db_ = db;
  inMemory_ = false;
  // SQLite then retries for up to 60000 ms, one minute, when another connection holds a lock;
  // without it such a call returns SQLITE_BUSY at once.
  if (busyTimeout) sqlite3_busy_timeout(db_, 60000);
  state_ = 1;
  return 0;
}

int32_t Sqlite3Db::closeDb() {
  if (!isOpen()) return -1;
  // The empty path means the file the database came from. After a successful save db_ is the
  // connection to that file, and this is what gets closed below.
  if (inMemory_) saveDatabaseFromMemoryToFile("");
  dropKeptStatements();
  const int rc = sqlite3_close(db_);
  if (rc == SQLITE_OK) {
    db_ = nullptr;
    state_ = 0;
    inMemory_ = false;
    // Closing rolls back a transaction still open, so the nesting count must not survive it.
    transactions_ = 0;
  } else {
    // The handle is kept after a failed close: state_ is 1 while open, 0 when closed and 2 here.
    state_ = 2;
  }
  return rc;
}

int32_t Sqlite3Db::execute(const std::string& sql) { return execute(sql, nullptr, nullptr); }

// sqlite3_exec runs all statements of the text one after another and calls rowFunction per row; a
// result other than 0 from it ends the run with SQLITE_ABORT.
int32_t Sqlite3Db::execute(const std::string& sql, RowFunction rowFunction, void* context) {
  if (!isOpen()) return -1;
  if (logLevel_ >= 2) debug(2, "execute", "execute: " + sql);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), rowFunction, context, &error);
  if (rc != SQLITE_OK) {
    logLine("[ERROR] ", "execute",
            "sql: " + sql + ", err: [" + std::to_string(rc) + "] " + sqlite3_errmsg(db_));
    if (error != nullptr) {
      logLine("[ERROR] ", "execute", std::string("error message: ") + error);
      // The message was allocated by SQLite, so its own function has to free it.
      sqlite3_free(error);
      logLine("[INFO] ", "execute", "done");
    }
  }
  return rc;
}

// Finds or prepares the statement, binds the values, hands each row to onRow, then resets a kept
// statement or finalizes the others. The pointers given to onRow hold for that row only, so it
// must copy what it wants to keep. With keepPrepared, onRow must not run the same text again: it
// would get the very statement that is being stepped.
template <typename OnRow>
int32_t Sqlite3Db::runStatement(const SqlCommand& command, OnRow onRow, std::string* errorText, bool integerTexts,
                                bool keepPrepared) {
  if (!isOpen()) return -1;
  sqlite3_stmt* stmt = nullptr;
  int rc = SQLITE_OK;
  bool kept = false;
  if (keepPrepared) {
    for (auto it = keptStatements_.begin(); it != keptStatements_.end(); ++it) {
      // Compared by the full text. As values are bound and not written into it, runs that differ
      // only in their values share one prepared statement.
      if (it->first != command.sql) continue;
      stmt = it->second;
      kept = true;
      // The one used last goes to the end, so that the one left longest unused is dropped first.
      std::rotate(it, it + 1, keptStatements_.end());
      break;
    }
  }
  if (!kept) {
    const char* tail = nullptr;
    // Only the first statement of the text is compiled, `tail` being set to what follows it. Later
    // statements in the same text are not run here.
    rc = sqlite3_prepare_v2(db_, command.sql.c_str(), static_cast<int>(command.sql.size()), &stmt, &tail);
    if (rc == SQLITE_OK && stmt == nullptr) return SQLITE_OK;  // nothing but blanks
    // Only a statement that is the whole text can be run again from its text.
    if (rc == SQLITE_OK && keepPrepared && tail != nullptr && *tail == '\0') {
      if (keptStatements_.size() == kKeptStatements) {
        sqlite3_finalize(keptStatements_.front().second);
        keptStatements_.erase(keptStatements_.begin());
      }
      keptStatements_.emplace_back(command.sql, stmt);
      kept = true;
    }
  }
  if (rc == SQLITE_OK) rc = bindAll(stmt, command.params);
  if (rc == SQLITE_OK) {
    std::vector<const char*> values;
    std::vector<const char*> names;
    std::vector<SqlField> fields;
    bool first = true;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const int columns = sqlite3_column_count(stmt);
      if (first) {
        // Names are valid after the first step (which may prepare the statement again) until
        // the statement ends; no later step of this run prepares it again.
        first = false;
        names.resize(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) names[static_cast<size_t>(i)] = sqlite3_column_name(stmt, i);
        values.resize(static_cast<size_t>(columns));
        // Sized once, at the first row: integer fields point into their own digits, and a later
        // growth would move those.
        fields.resize(static_cast<size_t>(columns));
      }
      for (int i = 0; i < columns; ++i) {
        const auto at = static_cast<size_t>(i);
        SqlField& field = fields[at];
        // The type first, before a read converts the value. An integer is read as such and
        // written out here: asking the library for its text would convert it in its own buffer.
        if (sqlite3_column_type(stmt, i) == SQLITE_INTEGER) {
          field.isInteger = true;
          field.integer = sqlite3_column_int64(stmt, i);
          if (integerTexts) {
            const auto end = std::to_chars(field.digits, field.digits + sizeof field.digits - 1, field.integer).ptr;
            *end = '\0';
            field.text = field.digits;
            field.size = static_cast<size_t>(end - field.digits);
          } else {
            // The caller asked for no integer texts. The null pointer then does not mean SQL NULL;
            // isInteger tells the two apart.
            field.text = nullptr;
            field.size = 0;
          }
        } else {
          field.isInteger = false;
          field.integer = 0;
          field.text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
          // The size is asked for after the text, because sqlite3_column_text may convert the
          // value and the count has to be that of the converted form. A null text here is SQL
          // NULL.
          field.size = field.text != nullptr ? static_cast<size_t>(sqlite3_column_bytes(stmt, i)) : 0;
        }
        values[at] = field.text;
      }
      onRow(columns, values.data(), names.data(), fields.data());
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  // Taken before the statement is reset or finalized and before further calls can replace the
  // connection's message.
  if (rc != SQLITE_OK && errorText != nullptr) *errorText = sqlite3_errmsg(db_);
  if (kept) {
    // Reset at once, so that a kept statement holds no lock between runs.
    sqlite3_reset(stmt);
    // A reset keeps the bound values. Without this, a later run with fewer values would silently
    // reuse old ones instead of NULL.
    sqlite3_clear_bindings(stmt);
  } else {
    // After a failed prepare stmt is null, which sqlite3_finalize accepts.
    sqlite3_finalize(stmt);
  }
  return rc;
}

// sqlite3_close answers SQLITE_BUSY and leaves the connection open as long as it has statements
// that are not finalized.
void Sqlite3Db::dropKeptStatements() {
  for (auto& [sql, statement] : keptStatements_) sqlite3_finalize(statement);
  keptStatements_.clear();
}

// Rows that the statement returns are stepped through and ignored. The prepared statement is kept
// for the next run of the same text.
int32_t Sqlite3Db::execute(const SqlCommand& command) {
  if (!isOpen()) return -1;
  if (logLevel_ >= 2) debug(2, "execute", "execute: " + command.describe());
  std::string error;
  const int32_t rc =
      runStatement(command, [](int, const char* const*, const char* const*, const SqlField*) {}, &error, true, true);
  if (rc != SQLITE_OK) {
    logLine("[ERROR] ", "execute", "sql: " + command.describe() + ", err: [" + std::to_string(rc) + "] " + error);
  }
  return rc;
}

// Prepares once and runs once per row. A failed row does not end the loop; only `ran` does, by
// returning false. If the second of three rows breaks a constraint, `ran` gets 0, 19, 0 and the
// result is 19, the first failure. The values that valuesOf returns must stay in place until the
// row has run.
int32_t Sqlite3Db::executeForRows(const std::string& sql, size_t rows,
                                  const std::function<const std::vector<SqlValueView>&(size_t)>& valuesOf,
                                  const std::function<bool(size_t, int32_t)>& ran) {
  if (!isOpen()) return -1;
  if (rows == 0) return 0;
  if (logLevel_ >= 2) debug(2, "execute", "execute for " + std::to_string(rows) + " rows: " + sql);
  sqlite3_stmt* stmt = nullptr;
  const int prepared = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  int32_t firstFailure = 0;
  for (size_t row = 0; row < rows; ++row) {
    const std::vector<SqlValueView>& values = valuesOf(row);
    // A failed prepare is reported for each row instead of returning early, so `ran` hears of the
    // rows it expects. A text without a statement leaves stmt null and counts as SQLITE_MISUSE.
    int rc = prepared != SQLITE_OK ? prepared : stmt == nullptr ? SQLITE_MISUSE : bindViews(stmt, values);
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
      // A statement that has been stepped takes no new values until it is reset; the next
      // bindViews would fail with SQLITE_MISUSE.
      sqlite3_reset(stmt);
    }
    if (rc != SQLITE_OK) {
      logLine("[ERROR] ", "execute", "sql: " + sql + ", err: [" + std::to_string(rc) + "] " + sqlite3_errmsg(db_));
      if (firstFailure == 0) firstFailure = rc;
    }
    if (!ran(row, rc)) break;
  }
  // The bound texts belong to the caller's rows: nothing may point at them afterwards.
  if (stmt != nullptr) sqlite3_clear_bindings(stmt);
  sqlite3_finalize(stmt);
  return firstFailure;
}

int32_t Sqlite3Db::executeWithCallback(const SqlCommand& command, CallbackBinding binding) {
  // Cleared even before the check for an open connection, so that a query that fails or returns no
  // row cannot pass off an earlier answer as its own.
  if (binding.callback == this) singleValueFound_ = false;
  if (!isOpen()) return -1;
  if (logLevel_ >= 2) debug(2, "execute", "execute: " + command.describe());
  std::string error;
  const int32_t rc = runStatement(
      command,
      [&](int columns, const char* const* values, const char* const* names, const SqlField*) {
        // The callback's result is not looked at; it cannot end the query early.
        if (binding.callback != nullptr) binding.callback->dataBaseQueryCb(binding, columns, values, names);
      },
      &error);
  if (rc != SQLITE_OK) {
    logLine("[ERROR] ", "execute", "sql: " + command.describe() + ", err: [" + std::to_string(rc) + "] " + error);
  }
  return rc;
}

// Receives the answers of getRowsCount and getMaxValue, which pass this object with a tag of 1. If
// there are several rows, the last readable first column stays.
int32_t Sqlite3Db::dataBaseQueryCb(CallbackBinding binding, int32_t columnCount, const char* const* values,
                                   const char* const* /*names*/) {
  if (binding.tag == nullptr || *binding.tag != 1 || columnCount < 1) return 0;
  uint64_t value = 0;
  // MAX over an empty table is NULL: nothing is stored, and getMaxValue then returns -4.
  if (values[0] != nullptr && SqlTblBase::castValue(values[0], &value) == 0) {
    singleValue_ = value;
    singleValueFound_ = true;
  }
  return 0;
}

// Steps through the result without integer texts, so readRow finds integers only in
// SqlField::integer. With no rows, readRow is never called and the result is still 0.
int32_t Sqlite3Db::readTable(const SqlCommand& command, SqlTblBase& binding,
                             const std::function<void(const SqlTblBase::ColumnList&, const SqlField*)>& readRow,
                             const std::function<void()>& clearLocal) {
  if (!isOpen()) return -1;
  if (logLevel_ >= 2) debug(2, "getTable", "getTbl sqlQuery=\"" + command.describe() + "\"");
  std::string error;
  SqlTblBase::ColumnList columns;
  bool haveColumns = false;
  const int32_t rc = runStatement(
      command,
      [&](int count, const char* const*, const char* const* names, const SqlField* fields) {
        // Names are matched once, at the first row, and the list then serves the whole result.
        if (!haveColumns) {
          columns = binding.reorderColumns(std::vector<std::string>(names, names + count));
          haveColumns = true;
        }
        readRow(columns, fields);
      },
      &error, false);
  if (rc != SQLITE_OK) {
    logLine("[ERROR] ", "getTbl", "Sql Query failed: " + error + " Err=" + std::to_string(rc));
    // Rows may have been delivered before the failure; clearLocal lets the caller drop them, so
    // that a partial result is not taken for a full one.
    clearLocal();
    return -2;
  }
  return 0;
}

// A table T with a key A and a text B gives "CREATE TABLE T (A INTEGER PRIMARY KEY AUTOINCREMENT
// NOT NULL,B VARCHAR)". The names go in unquoted, so they must be plain SQL identifiers.
int32_t Sqlite3Db::createTable(const SqlTblBase& binding) {
  std::string sql = "CREATE TABLE " + binding.getTableName() + " (";
  bool first = true;
  for (const auto& c : binding.getColumns()) {
    if (!first) sql += ",";
    first = false;
    sql += c.name + " " + SqlTblBase::writeSqlType(c.sqlType);
  }
  sql += ")";
  return execute(sql);
}

int32_t Sqlite3Db::getRowsCount(const std::string& tableName) {
  if (!isOpen()) return -1;
  const std::string sql = "SELECT COUNT() FROM " + tableName;
  debug(2, "getRowsCount", "execute: " + sql);
  const int32_t tag = 1;
  const int32_t rc = executeWithCallback(sql, CallbackBinding{this, &tag});
  if (rc < 0) logLine("[ERROR] ", "getRowsCount", "sql: " + sql + ", err=" + std::to_string(rc));
  // A failed query stores no value, so a missing table shows up here as -4 and not as its SQLite
  // code.
  return singleValueFound_ ? static_cast<int32_t>(singleValue_ & 0xFFFFFFFFu) : -4;
}

int64_t Sqlite3Db::getMaxValue(const std::string& columnName, const std::string& tableName) {
  if (!isOpen()) return -1;
  const std::string sql = "SELECT MAX(" + columnName + ") FROM " + tableName;
  debug(2, "getMaxValue", "execute: " + sql);
  const int32_t tag = 1;
  executeWithCallback(sql, CallbackBinding{this, &tag});
  return singleValueFound_ ? static_cast<int64_t>(singleValue_) : -4;
}

int32_t Sqlite3Db::purge(const SqlTblBase& binding, size_t position, uint64_t keep) {
  if (!isOpen()) return -1;
  // Checked before columnName, which throws std::out_of_range for such a position.
  if (position >= binding.getColumns().size()) return -3;
  const std::string& table = binding.getTableName();
  const std::string& column = binding.columnName(position);
  const int32_t count = getRowsCount(table);
  debug(1, "purge", table + "." + column + ": " + std::to_string(count) + " rows");
  if (count < 0) return count;
  // The count is known not to be negative at this point, so the cast to unsigned keeps its value.
  if (static_cast<uint64_t>(count) <= keep) return 0;
  const int64_t max = getMaxValue(column, table);
  debug(2, "purge", "MAX(" + column + ")=" + std::to_string(max));
  if (max < 0) {
    logLine("[ERROR] ", "purge", "failed to get max value of " + table + "." + column);
    return static_cast<int32_t>(max);
  }
  return execute("DELETE FROM " + table + " WHERE " + binding.columnName(0) + "<" +
                 std::to_string(max - static_cast<int64_t>(keep)));
}

// The statement is only prepared, never stepped: that is enough for SQLite to look up the table
// and know its columns, and no row is read. The result is the number of columns, or a negative
// code.
int32_t Sqlite3Db::setUpTblFormat(const SqlTblBase& binding) {
  if (!isOpen()) return -1;
  const std::string sql = "SELECT * FROM " + binding.getTableName() + " LIMIT 1";
  debug(1, "setUpTblFormat", sql);
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    logLine("[ERROR] ", "setUpTblFormat",
            std::string("Sql Query failed: ") + sqlite3_errmsg(db_) + " Err=" + std::to_string(rc));
    sqlite3_finalize(stmt);
    return -2;
  }
  const int columns = sqlite3_column_count(stmt);
  sqlite3_finalize(stmt);
  return columns;
}

// Calls nest by counting: begin, begin, commit, commit sends one BEGIN and, at the last call, one
// COMMIT. The count stays 0 when BEGIN fails, so the next call tries again.
int32_t Sqlite3Db::sqlBegin() {
  debug(2, "sqlBegin", "transactions=" + std::to_string(transactions_));
  if (transactions_ > 0) {
    ++transactions_;
    return 0;
  }
  const int32_t rc = execute("BEGIN");
  if (rc == SQLITE_OK) transactions_ = 1;
  return rc;
}

int32_t Sqlite3Db::sqlCommit() {
  debug(2, "sqlCommit", "transactions=" + std::to_string(transactions_));
  if (transactions_ == 1) {
    const int32_t rc = execute("COMMIT");
    transactions_ = 0;
    return rc;
  }
  // An inner commit only lowers the count; its changes become permanent with the outermost one.
  // Without a transaction the call does nothing and returns 0.
  if (transactions_ > 1) --transactions_;
  return 0;
}

int32_t Sqlite3Db::setJournalMode(const std::string& mode) {
  if (!isOpen()) return -1;
  // A pragma takes no bound value: the name goes into the text, so it must be a bare word.
  if (mode.empty() || !std::all_of(mode.begin(), mode.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      })) {
    return SQLITE_MISUSE;
  }
  // The pragma answers with the mode in force, in lower case; an unknown name is no error to it.
  std::string answer;
  const int32_t rc = execute(
      "PRAGMA journal_mode = " + mode,
      [](void* context, int columns, char** values, char**) {
        // The row's text is gone once the callback returns, hence the copy into the caller's
        // string.
        if (columns > 0 && values[0] != nullptr) *static_cast<std::string*>(context) = values[0];
        return 0;
      },
      &answer);
  if (rc != SQLITE_OK) return rc;
  if (sqlite3_stricmp(answer.c_str(), mode.c_str()) != 0) {
    logLine("[WARNING] ", "setJournalMode", "journal mode " + mode + " refused, the connection keeps " + answer);
    return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

namespace {

// Replays one schema row on the memory connection. A result other than 0 makes sqlite3_exec stop,
// so after a failure the remaining tables and indexes are not created.
int processDdlRow(void* context, int columns, char** values, char** /*names*/) {
  auto* ctx = static_cast<DdlContext*>(context);
  if (columns != 1) {
    writeConsoleLine("[ERROR] ProcessDDLRow() error occured during DDL: columnsCount != 1");
    return -1;
  }
  if (values[0] == nullptr) return 0;
  const std::string statement = values[0];
  // SQLite makes this table itself along with the first AUTOINCREMENT table and reserves the name,
  // so replaying its CREATE would fail. Other statements that mention the name are passed over as
  // well.
  if (statement.find("sqlite_sequence") != std::string::npos) return 0;
  // The schema text comes from the file: only one CREATE statement per row is replayed, never
  // a list of statements nor anything else a crafted file might hold there.
  const size_t start = statement.find_first_not_of(" \t\r\n");
  const bool isCreate = start != std::string::npos && sqlite3_strnicmp(statement.c_str() + start, "CREATE", 6) == 0;
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = isCreate ? sqlite3_prepare_v2(ctx->memory, statement.c_str(), -1, &stmt, &tail) : SQLITE_ERROR;
  // Blanks and semicolons may follow: "CREATE TABLE t(a);" passes, "CREATE TABLE t(a); DROP TABLE
  // t" is refused before anything runs.
  if (rc == SQLITE_OK && tail != nullptr && std::string(tail).find_first_not_of(" \t\r\n;") != std::string::npos) {
    rc = SQLITE_ERROR;
  }
  if (rc == SQLITE_OK && stmt != nullptr) rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
  sqlite3_finalize(stmt);
  if (rc != SQLITE_OK) {
    writeConsoleLine("[ERROR] ProcessDDLRow() error occured during DDL: sqlite3_exec: " + statement);
    writeConsoleLine(std::string("[ERROR] ProcessDDLRow() err: ") + sqlite3_errmsg(ctx->memory));
    return -1;
  }
  return 0;
}

// Copies one table inside the memory connection, where the file is attached as origin. SELECT *
// matches columns by position, which fits because processDdlRow created the table from the file's
// own CREATE text.
int processDmlRow(void* context, int columns, char** values, char** /*names*/) {
  auto* memory = static_cast<sqlite3*>(context);
  if (columns != 1) {
    writeConsoleLine("[ERROR] ProcessDMLRow() error occured during DML: columnsCount != 1");
    return -1;
  }
  if (values[0] == nullptr) return 0;
  // Copying the tables has filled the key sequences already; the file's own ones replace them,
  // so new keys continue after the file's largest ever given.
  if (std::string(values[0]) == "sqlite_sequence") {
    sqlite3_exec(memory, "DELETE FROM main.sqlite_sequence", nullptr, nullptr, nullptr);
  }
  // Table names come from the file: quoted as identifiers, so a name cannot end the statement.
  char* sql = sqlite3_mprintf("INSERT INTO main.\"%w\" SELECT * FROM origin.\"%w\"", values[0], values[0]);
  // Quotes in a name were doubled by %w, so a"b is written as "a""b" and stays one identifier.
  const int rc = sqlite3_exec(memory, sql, nullptr, nullptr, nullptr);
  sqlite3_free(sql);
  if (rc != SQLITE_OK) {
    writeConsoleLine(std::string("[ERROR] ProcessDMLRow() err: ") + sqlite3_errmsg(memory));
    return -1;
  }
  return 0;
}

}  // namespace

// Works in two halves: the schema is replayed while the file has its own connection, then that one
// is closed, the file is attached to the memory connection and the rows are copied. fileName_ is
// kept, as it is where the database goes back to.
int32_t Sqlite3Db::moveDatabaseToMemory() {
  if (!isOpen()) return -1;
  if (inMemory_) return 0;
  if (fileName_.empty()) {
    logLine("[ERROR] ", "moveDatabaseToMemory",
            "can't move a database with a UTF16 filename: " + fileName_ + " to memory!");
    return -2;
  }
  sqlite3* memory = nullptr;
  if (openProtected(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &memory) != SQLITE_OK) {
    logLine("[ERROR] ", "moveDatabaseToMemory", std::string("err: ") + sqlite3_errmsg(memory));
    sqlite3_close(memory);
    // The connection to the file is untouched here and stays usable, unlike after the -3 further
    // down, which leaves the object closed.
    return -3;
  }
  DdlContext ctx{memory, this};
  sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
  // Tables and indexes only: the triggers and views of a file are not ours and never run here,
  // so the copy written back leaves them behind.
  sqlite3_exec(db_, "SELECT sql FROM sqlite_master WHERE sql NOT NULL AND type IN ('table','index')", processDdlRow,
               &ctx, nullptr);
  sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  dropKeptStatements();
  sqlite3_close(db_);
  db_ = nullptr;
  state_ = 0;

  // The file name goes in as a value, whatever characters it holds.
  sqlite3_stmt* attach = nullptr;
  int rc = sqlite3_prepare_v2(memory, "ATTACH DATABASE ? AS origin", -1, &attach, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(attach, 1, fileName_.c_str(), -1, SQLITE_TRANSIENT);
  if (rc == SQLITE_OK) rc = sqlite3_step(attach) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(memory);
  sqlite3_finalize(attach);
  if (rc != SQLITE_OK) {
    logLine("[ERROR] ", "moveDatabaseToMemory", std::string("err: ") + sqlite3_errmsg(memory));
    sqlite3_close(memory);
    return -3;
  }
  // One transaction around all tables, instead of one for each INSERT.
  sqlite3_exec(memory, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_exec(memory, "SELECT name FROM origin.sqlite_master WHERE type='table'", processDmlRow, memory, nullptr);
  sqlite3_exec(memory, "COMMIT", nullptr, nullptr, nullptr);
  // The file remains attached as origin from here on, until saveDatabaseFromMemoryToFile detaches
  // it.
  db_ = memory;
  state_ = 1;
  inMemory_ = true;
  return 0;
}

void Sqlite3Db::saveDatabaseFromMemoryToFile(const std::string& path) {
  if (!isInMemory()) return;
  const std::string target = path.empty() ? fileName_ : path;
  sqlite3* file = nullptr;
  if (openProtected(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &file) != SQLITE_OK) {
    logLine("[ERROR] ", "saveDatabaseFromMemoryToFile", std::string("err: ") + sqlite3_errmsg(file));
    sqlite3_close(file);
    // Returning here leaves the database in memory, still marked so, and a later call can try
    // again.
    return;
  }
  // The attached original must go before the backup writes to the same file.
  dropKeptStatements();
  sqlite3_exec(db_, "DETACH DATABASE origin", nullptr, nullptr, nullptr);
  // The destination comes first. The backup replaces the whole content of the target file rather
  // than adding to it.
  sqlite3_backup* backup = sqlite3_backup_init(file, "main", db_, "main");
  if (backup == nullptr) {
    logLine("[ERROR] ", "saveDatabaseFromMemoryToFile",
            std::string("failed to open backup data base: ") + sqlite3_errmsg(file));
    sqlite3_close(file);
    return;
  }
  // -1 copies all pages in one step, so SQLITE_DONE is the only good answer.
  if (sqlite3_backup_step(backup, -1) != SQLITE_DONE) {
    logLine("[ERROR] ", "saveDatabaseFromMemoryToFile", std::string("err: ") + sqlite3_errmsg(file));
  }
  if (sqlite3_backup_finish(backup) != SQLITE_OK) {
    logLine("[ERROR] ", "saveDatabaseFromMemoryToFile", std::string("err: ") + sqlite3_errmsg(file));
  }
  sqlite3_close(db_);
  // From here on the object works directly on the file, and a path given by the caller becomes its
  // file name.
  db_ = file;
  inMemory_ = false;
  fileName_ = target;
}

// Copies the open database page by page into another file, pausing between steps so that others
// can use the source meanwhile. The calling thread is blocked until the copy ends.
int32_t Sqlite3Db::backupDb(const std::string& path, int32_t pagesPerStep, int32_t pauseMs) {
  if (path.empty()) {
    logLine("[ERROR] ", "backupDb", "filename does not exist");
    return 1;
  }
  debug(1, "backupDb", "backup database ");
  debug(1, "backupDb", "filename " + path);
  sqlite3* target = nullptr;
  int rc = openProtected(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &target);
  debug(1, "backupDb", "open backup database: [" + std::to_string(rc) + "]" + sqlite3_errmsg(target));
  if (rc != SQLITE_OK) {
    logLine("[ERROR] ", "backupDb", "could not open/create backup database");
  } else {
    debug(1, "backupDb", "start backup");
    if (!isOpen()) logLine("[ERROR] ", "backupDb", "database is not open");
    sqlite3_backup* backup = isOpen() ? sqlite3_backup_init(target, "main", db_, "main") : nullptr;
    if (backup != nullptr) {
      for (;;) {
        debug(1, "backupDb", "do backup step ");
        const int step = sqlite3_backup_step(backup, pagesPerStep);
        debug(1, "backupDb", "backup_remaining: " + std::to_string(sqlite3_backup_remaining(backup)));
        debug(1, "backupDb", "backup_pagecount: " + std::to_string(sqlite3_backup_pagecount(backup)));
        // SQLITE_OK means that pages are left, the other two that a lock was in the way; each
        // leads to another try after the pause. 250 pages at 100 per step take two steps that
        // answer SQLITE_OK and a third that answers SQLITE_DONE. There is no limit on the tries
        // while a lock lasts.
        if (step == SQLITE_OK || step == SQLITE_BUSY || step == SQLITE_LOCKED) {
          debug(1, "backupDb", "sleep... [" + std::to_string(step) + "]");
          platform::sleepFor(std::chrono::milliseconds(pauseMs));
          continue;
        }
        if (step != SQLITE_DONE) {
          logLine("[ERROR] ", "backupDb",
                  "error message: [" + std::to_string(step) + "] " + sqlite3_errmsg(target));
        }
        break;
      }
      // Needed after a failed step too: it releases the backup and leaves the step's error in the
      // target connection, where sqlite3_errcode picks it up below.
      sqlite3_backup_finish(backup);
      debug(1, "backupDb", std::string("sqlite3_backup_finish:  ") + sqlite3_errmsg(target));
    }
    rc = sqlite3_errcode(target);
  }
  debug(2, "backupDb", "rc " + std::to_string(rc));
  debug(1, "backupDb", std::string("error message: ") + sqlite3_errmsg(target));
  // Closed last, because the code and message above are read from this connection.
  sqlite3_close(target);
  return rc;
}

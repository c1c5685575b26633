#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/LargeListMemory.h"
#include "rdb/SqlCommand.h"
#include "rdb/SqlTbl.h"
#include "rdb/Sqlite3DbCallback.h"

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection: opens and closes a database file, runs statements (their values bound
// as parameters), reads whole tables into record lists through table bindings, creates tables
// from a binding, counts rows, nests transactions and copies a database into memory and back.
// Used by one thread at a time. Its own lines go to the console ("[ERROR] name() text").
//
// Every connection runs in defensive mode with untrusted schemas and with triggers and views
// off, since database files come from loggers and offline data sets: a crafted file cannot
// corrupt itself through ordinary statements, run functions with side effects from its schema,
// nor change rows of its own when we write one.
class Sqlite3Db : public Sqlite3DbCallback {
 public:
  using RowFunction = int (*)(void* context, int columnCount, char** values, char** names);

  // Log level 0: errors only; 1: also the DEBUG lines of purge, setUpTblFormat and backupDb;
  // 2 and above: every DEBUG line.
  explicit Sqlite3Db(int32_t logLevel);
  ~Sqlite3Db() override;
  Sqlite3Db(const Sqlite3Db&) = delete;
  Sqlite3Db& operator=(const Sqlite3Db&) = delete;

  // 0, or the SQLite code of the failed open (state unchanged then). Opening the path that is
  // already open does nothing.
  int32_t openDb(const std::string& path, bool readOnly, bool busyTimeout);
  // -1 when not open, else the SQLite close result. An in-memory copy is written back first.
  int32_t closeDb();

  // Runs SQL text without values (one or more statements).
  int32_t execute(const std::string& sql);
  int32_t execute(const std::string& sql, RowFunction rowFunction, void* context);
  // Runs one statement with its bound values.
  int32_t execute(const SqlCommand& command);
  // Runs one statement once per row, prepared once: `valuesOf(row)` gives the row's values just
  // before it runs (their texts must stay in place until the next call), and `ran(row, code)`
  // hears each row's result and answers whether to go on. 0, or the code of the first failed
  // row; -1 when not open.
  int32_t executeForRows(const std::string& sql, size_t rows,
                         const std::function<const std::vector<SqlValueView>&(size_t)>& valuesOf,
                         const std::function<bool(size_t, int32_t)>& ran);
  // Runs one statement and hands every row to the binding's receiver.
  int32_t executeWithCallback(const SqlCommand& command, CallbackBinding binding);

  // Reads a whole result into a list through the binding: the number of records, -1 not open,
  // -2 the statement failed (the list is then left as it was).
  // `expectedRows` reserves room up front (a row count taken just before, say).
  template <typename List, typename Record>
  int32_t getTbl(const SqlCommand& command, List& out, SqlTbl<Record>& binding, size_t expectedRows = 0);

  int32_t createTable(const SqlTblBase& binding);
  // Rows of the table; -4 when no value came back, -1 not open.
  int32_t getRowsCount(const std::string& tableName);
  // Largest value of the column; -4 when none came back, -1 not open.
  int64_t getMaxValue(const std::string& columnName, const std::string& tableName);
  // Deletes the oldest rows so that about `keep` rows stay (by the column at `position`).
  int32_t purge(const SqlTblBase& binding, size_t position, uint64_t keep);
  // Number of columns of the binding's table in the file, -2 failed, -1 not open.
  int32_t setUpTblFormat(const SqlTblBase& binding);

  int32_t sqlBegin();
  int32_t sqlCommit();

  // Sets the journal mode ("delete", "memory", ...): 0 when the connection works in that mode
  // afterwards, SQLITE_ERROR when it kept another one (defensive mode keeps its journal rather
  // than switch it off, and answers with the mode it kept), -1 not open.
  int32_t setJournalMode(const std::string& mode);

  // 0, -1 not open, -2 no file name, -3 attaching the file failed.
  int32_t moveDatabaseToMemory();
  // Writes the in-memory copy to the path (the file name when empty) and works on that file.
  void saveDatabaseFromMemoryToFile(const std::string& path);
  // Online backup to a file in steps of `pagesPerStep` pages with pauses between them.
  int32_t backupDb(const std::string& path, int32_t pagesPerStep, int32_t pauseMs);

  bool isOpen() const { return state_ == 1; }
  bool isInMemory() const { return isOpen() && inMemory_; }

  int32_t dataBaseQueryCb(CallbackBinding binding, int32_t columnCount, const char* const* values,
                          const char* const* names) override;

 private:
  // Runs one statement with values; rows go to onRow (column count, value texts, names, and the
  // values with their types and lengths). Without integerTexts an integer value comes with no
  // text (null in both lists): for readers that take the integer itself.
  template <typename OnRow>
  int32_t runStatement(const SqlCommand& command, OnRow onRow, std::string* errorText, bool integerTexts = true,
                       bool keepPrepared = false);
  // Finalizes the statements kept by execute; before the connection closes.
  void dropKeptStatements();
  // Rows go to readRow with the binding's columns in the result's order.
  int32_t readTable(const SqlCommand& command, SqlTblBase& binding,
                    const std::function<void(const SqlTblBase::ColumnList&, const SqlField*)>& readRow,
                    const std::function<void()>& clearLocal);

  void logLine(const char* level, const char* operation, const std::string& text) const;
  // Logs at logLevel_ minLevel and above. Statement runs test the level before they build the
  // text: a description of every insert costs more than some inserts.
  void debug(int32_t minLevel, const char* operation, const std::string& text) const;

  int32_t logLevel_;
  std::string fileName_;
  sqlite3* db_ = nullptr;
  // The last few statements run by execute, kept prepared with their texts, the one used last at
  // the end: inserts of a whole table run the same statement once per row, and a merge takes
  // turns between the inserts of several tables; preparing a statement each time cost more than
  // the insert.
  static constexpr size_t kKeptStatements = 8;
  std::vector<std::pair<std::string, sqlite3_stmt*>> keptStatements_;
  int32_t state_ = 0;  // 0 closed, 1 open, 2 the last close failed
  bool inMemory_ = false;
  uint64_t singleValue_ = 0;
  bool singleValueFound_ = false;
  int32_t transactions_ = 0;
};

// Begins a transaction when created and commits it when it ends; nested scopes share the
// outermost transaction.
class TransactionScope {
 public:
  explicit TransactionScope(Sqlite3Db& db) : db_(db) { db_.sqlBegin(); }
  ~TransactionScope() { db_.sqlCommit(); }
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

 private:
  Sqlite3Db& db_;
};

template <typename List, typename Record>
int32_t Sqlite3Db::getTbl(const SqlCommand& command, List& out, SqlTbl<Record>& binding, size_t expectedRows) {
  List local;
  local.reserve(expectedRows);
  if (expectedRows > 0) platform::adviseLargeList(local.data(), local.capacity() * sizeof(Record));
  // Each row is read into a fresh record where it lies in the list: the fields a result lacks
  // keep their defaults, as a row read into the reset bound record would.
  const int32_t rc = readTable(
      command, binding,
      [&](const SqlTblBase::ColumnList& columns, const SqlField* fields) {
        binding.readRowInto(columns, fields, local.emplace_back());
      },
      [&] { local.clear(); });
  if (rc < 0) return rc;
  out = std::move(local);
  return static_cast<int32_t>(out.size());
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "rdb/RdbText.h"
#include "rdb/SqlCommand.h"

// One value of a result row as the connection read it.
struct SqlField {
  const char* text = nullptr;  // the value as text, null for SQL NULL; may hold NUL bytes
  size_t size = 0;             // bytes of text
  bool isInteger = false;      // stored as an integer: `integer` holds it exactly
  int64_t integer = 0;
  char digits[24] = {};  // holds `text` of an integer value
};

// The generic part of a table binding: the table's name and, per column, its name, declared
// SQL type, the kind of value it carries and the field of the bound record it fills. From that
// alone it builds INSERT and UPDATE statements for the bound record and turns result rows back
// into it. No I/O; the connection runs the statements.
//
// Values always travel as bound parameters ("?"), so whatever a text holds it stays one value.
// The defined column list is what statements name; a result's column order is matched per
// read (reorderColumns gives a read list) and never replaces the defined list, so a read of a
// file with other columns cannot leave stale columns behind for the next statement.
class SqlTblBase {
 public:
  enum SqlType : int32_t {
    SQL_NONE = 0,     // placeholder for a result column the binding does not know
    SQL_VARCHAR = 1,
    SQL_INTEGER = 2,
    SQL_KEY = 3,      // INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL
  };
  enum ValueKind : int32_t {
    KIND_NONE = 0,
    KIND_UINT64 = 1,
    KIND_UINT32 = 2,
    KIND_UINT16 = 3,
    KIND_TEXT = 4,
    // Values from 5 to 99 belong to the concrete bindings.
    KIND_SHARED_TEXT = 100,  // an RdbText field
  };

  struct column_t {
    column_t(std::string columnName, int32_t type, int32_t kind, void* fieldAddress)
        : name(std::move(columnName)), sqlType(type), valueKind(kind), field(fieldAddress) {}
    std::string name;
    int32_t sqlType;
    int32_t valueKind;
    void* field;
  };
  using ColumnList = std::vector<column_t>;

  explicit SqlTblBase(std::string tableName);
  virtual ~SqlTblBase();
  SqlTblBase(const SqlTblBase&) = delete;
  SqlTblBase& operator=(const SqlTblBase&) = delete;

  // Fills the column list for a format version when it is empty.
  virtual void defineColumns(const std::string& version) = 0;
  // Empties the column list and defines it again for the version.
  virtual void resetColumns(const std::string& version);
  // Writes a value of a binding's own kind; the base writes "n/a".
  virtual void writeCustomValue(std::ostream& os, int32_t kind, const void* field) const;
  // Reads a value of a binding's own kind; the base does nothing.
  virtual void readCustomValue(int32_t kind, const char* text, void* field);
  // Puts the bound record back to its defaults, so that a row read never carries values of an
  // earlier record in the fields its result lacks.
  virtual void resetEntry() {}

  const std::string& getTableName() const { return tableName_; }
  const ColumnList& getColumns() const { return columns_; }
  // Name of the column at a position; fails with std::out_of_range beyond the list.
  const std::string& columnName(size_t position) const { return columns_.at(position).name; }

  // INSERT INTO T ( A,B,C) VALUES( null,?,?) with the bound record's values.
  SqlCommand getSqlInsertValues() const;
  // The text of that INSERT alone, for running it once per record with valuesOfShifted.
  std::string insertStatementText() const;
  // UPDATE T SET B=?,C=? (the key left out); the caller appends " WHERE " and its condition.
  SqlCommand getSqlUpdateValues() const;

  // The defined columns in the order of a result's column names: a result column that no
  // defined column has becomes a placeholder whose value is skipped. An empty name list or an
  // empty column list gives the defined list unchanged.
  ColumnList reorderColumns(const std::vector<std::string>& resultNames) const;
  // Sets the bound record's fields from one row, values in the order of `columns`. Texts keep
  // their stored length; an unsigned 64-bit field takes a stored integer's bits as they are.
  void readRow(const ColumnList& columns, const SqlField* values) { readRowShifted(columns, values, 0); }
  // The same from plain texts (a null entry for SQL NULL), each ending at its first NUL.
  void readRow(const ColumnList& columns, const char* const* values);

  // Text to unsigned integer, as a stream reads it: 0 on success; -1 (target unchanged) for a
  // null text, a text that does not start with a number or a number out of range. Only the
  // last two write an error line.
  static int32_t castValue(const char* text, uint64_t* target);
  static int32_t castValue(const char* text, uint32_t* target);
  static int32_t castValue(const char* text, uint16_t* target);

  static void printError(const std::string& text);
  static void printWarning(const std::string& text);
  // "a.b.c.d" into one number, 16 bits per part, the first part highest.
  static uint64_t versionToNumber(const std::string& version);
  // The type text a CREATE TABLE writes for an SQL type code.
  static const char* writeSqlType(int32_t sqlType);

 protected:
  // readRow into the record that lies `shift` bytes (modulo the address width) from the bound
  // record: one of the same type, whose fields are at the same offsets.
  void readRowShifted(const ColumnList& columns, const SqlField* values, uintptr_t shift);
  // The values the INSERT binds, in its order, for the record that lies `shift` bytes from the
  // bound record (as readRowShifted). Texts point into that record, or into `scratch` for values
  // written out here; both stay valid until the next call with the same scratch.
  void valuesOfShifted(uintptr_t shift, std::vector<SqlValueView>& out, std::vector<std::string>& scratch) const;
  void addColumn(const char* name, int32_t sqlType, int32_t kind, void* field) {
    columns_.emplace_back(name, sqlType, kind, field);
  }
  void clearColumns() { columns_.clear(); }

 private:
  // Whether the INSERT names the column.
  static bool insertNames(const column_t& column) {
    return column.sqlType == SQL_VARCHAR || column.sqlType == SQL_INTEGER || column.sqlType == SQL_KEY;
  }
  // Appends the bound value of a column; false when the column takes no value.
  bool bindValue(const column_t& column, std::vector<SqlValue>& params) const;

  ColumnList columns_;
  std::string tableName_;
  // Per result position, the last few shared texts read there: a column that repeats a few
  // values from row to row (most do) shares them instead of allocating one text per row.
  struct RecentTexts {
    RdbText texts[4];
    size_t next = 0;  // the one to replace
  };
  std::vector<RecentTexts> recentSharedTexts_;
};

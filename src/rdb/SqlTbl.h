#pragma once

#include <cstdint>

#include "rdb/SqlTblBase.h"

// A table binding over one record type: every column points at a field of the bound record,
// so reading a row writes into it and building a statement reads from it. One binding serves
// one thread at a time.
template <typename T>
class SqlTbl : public SqlTblBase {
 public:
  explicit SqlTbl(std::string tableName) : SqlTblBase(std::move(tableName)) {}

  // Copies the record into the bound record and builds its INSERT.
  virtual SqlCommand getSqlInsertCmd(const T& record) {
    entry_ = record;
    return getSqlInsertValues();
  }
  // Copies the record into the bound record and builds an UPDATE without condition.
  virtual SqlCommand getSqlUpdateCmd(const T& record) {
    entry_ = record;
    return getSqlUpdateValues();
  }

  void resetEntry() override { entry_ = T(); }

  // Reads one row straight into a record of the list being filled rather than into the bound
  // record: a large record then is not built once and moved once more per row.
  void readRowInto(const ColumnList& columns, const SqlField* values, T& target) {
    readRowShifted(columns, values, reinterpret_cast<uintptr_t>(&target) - reinterpret_cast<uintptr_t>(&entry_));
  }

  // The INSERT's values for a record, taken from it where it lies (see valuesOfShifted).
  void insertValuesOf(const T& record, std::vector<SqlValueView>& out, std::vector<std::string>& scratch) const {
    valuesOfShifted(reinterpret_cast<uintptr_t>(&record) - reinterpret_cast<uintptr_t>(&entry_), out, scratch);
  }

  T& getEntry() { return entry_; }
  const T& getEntry() const { return entry_; }

 protected:
  T entry_;
};

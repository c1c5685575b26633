#pragma once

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

  T& getEntry() { return entry_; }
  const T& getEntry() const { return entry_; }

 protected:
  T entry_;
};

/*
 * Ties RdbVersion records to their SQL table; the constructor already defines the columns.
 */
#pragma once

#include "rdb/RdbVersion.h"
#include "rdb/SqlTbl.h"

// Binding of the table "VersionTbl".
class RdbSqlVersionTbl : public SqlTbl<RdbVersion> {
 public:
  explicit RdbSqlVersionTbl(const std::string& version);
  void defineColumns(const std::string& version) override;
};

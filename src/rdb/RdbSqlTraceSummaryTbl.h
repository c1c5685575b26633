#pragma once

#include "rdb/RdbTraceSummary.h"
#include "rdb/SqlTbl.h"

// Binding of the table "TraceSummaryTbl"; its columns follow the format version given.
class RdbSqlTraceSummaryTbl : public SqlTbl<RdbTraceSummary> {
 public:
  explicit RdbSqlTraceSummaryTbl(const std::string& version);
  void defineColumns(const std::string& version) override;
};

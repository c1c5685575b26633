#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "rdb/QLXTblEntry.h"
#include "rdb/SqlTbl.h"

// Binding of the cluster table "QLXTbl". TTYOffset exists from layout 1.3.0 on, MIIOffset from
// 1.4.0 on; an empty layout version is the newest.
class QLXSqlTblUtil : public SqlTbl<QLXTblEntry> {
 public:
  // Signed 32-bit integers: the mainboard number defaults to -1, which the unsigned kinds of
  // the base would store as 4294967295.
  static constexpr int32_t KIND_INT32 = 5;

  explicit QLXSqlTblUtil(const std::string& version);
  void defineColumns(const std::string& version) override;
  void writeCustomValue(std::ostream& os, int32_t kind, const void* field) const override;
  void readCustomValue(int32_t kind, const char* text, void* field) override;
};

#pragma once

#include "rdb/RdbEvent.h"
#include "rdb/SqlTbl.h"

// Binding of the table "EventTbl"; the event type is stored as its name.
class RdbSqlEventTbl : public SqlTbl<RdbEvent> {
 public:
  static constexpr int32_t KIND_EVENT_TYPE = 5;

  explicit RdbSqlEventTbl(const std::string& version);
  void defineColumns(const std::string& version) override;
  void writeCustomValue(std::ostream& os, int32_t kind, const void* field) const override;
  void readCustomValue(int32_t kind, const char* text, void* field) override;
};

#pragma once

#include <vector>

#include "rdb/IRdbEventList.h"
#include "rdb/RdbEvent.h"

// A list of events: the array itself for the reference database's own code, the list
// interface for everybody else.
class RdbEventTbl : public IRdbEventList, public std::vector<RdbEvent> {
 public:
  using std::vector<RdbEvent>::vector;
  RdbEventTbl() = default;
  RdbEventTbl(const RdbEventTbl&) = default;
  RdbEventTbl(RdbEventTbl&&) = default;
  RdbEventTbl& operator=(const RdbEventTbl&) = default;
  RdbEventTbl& operator=(RdbEventTbl&&) = default;
  ~RdbEventTbl() override;

  uint64_t getSize() const override { return size(); }
  const IRdbEvent* getEvent(uint64_t index) const override;
  // Stable, ascending by DataBaseEntryId.
  void sortByDataBaseEntryId();
};

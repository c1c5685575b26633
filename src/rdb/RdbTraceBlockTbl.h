#pragma once

#include <vector>

#include "rdb/IRdbTraceBlock.h"
#include "rdb/RdbTraceBlock.h"

// A list of trace blocks: the array itself for the reference database's own code, the list
// interface for everybody else.
class RdbTraceBlockTbl : public IRdbTraceBlockList, public std::vector<RdbTraceBlock> {
 public:
  using std::vector<RdbTraceBlock>::vector;
  RdbTraceBlockTbl() = default;
  RdbTraceBlockTbl(const RdbTraceBlockTbl&) = default;
  RdbTraceBlockTbl(RdbTraceBlockTbl&&) = default;
  RdbTraceBlockTbl& operator=(const RdbTraceBlockTbl&) = default;
  RdbTraceBlockTbl& operator=(RdbTraceBlockTbl&&) = default;
  ~RdbTraceBlockTbl() override;

  uint64_t getSize() const override { return size(); }
  const IRdbTraceBlock* getTraceBlock(uint64_t index) const override;
  // Stable, ascending by DataBaseEntryId.
  void sortByDataBaseEntryId();
};

/*
 * Implements indexed access and sorting for the block and event lists. Returned pointers refer to
 * elements inside the vector, so growing or sorting the list can invalidate them or make them show
 * another record.
 */
#include <algorithm>
#include <stdexcept>

#include "rdb/RdbEventTbl.h"
#include "rdb/RdbTraceBlockTbl.h"

RdbTraceBlockTbl::~RdbTraceBlockTbl() = default;

const IRdbTraceBlock* RdbTraceBlockTbl::getTraceBlock(uint64_t index) const {
  // An index equal to size() is refused too, so an empty list throws for any index.
  if (index >= size()) throw std::out_of_range("invalid vector<T> subscript");
  return &(*this)[index];
}

void RdbTraceBlockTbl::sortByDataBaseEntryId() {
  // Records with equal identifiers keep their relative order.
  std::stable_sort(begin(), end(), [](const RdbTraceBlock& a, const RdbTraceBlock& b) {
    return a.DataBaseEntryId < b.DataBaseEntryId;
  });
}

RdbEventTbl::~RdbEventTbl() = default;

const IRdbEvent* RdbEventTbl::getEvent(uint64_t index) const {
  if (index >= size()) throw std::out_of_range("invalid vector<T> subscript");
  return &(*this)[index];
}

void RdbEventTbl::sortByDataBaseEntryId() {
  std::stable_sort(begin(), end(),
                   [](const RdbEvent& a, const RdbEvent& b) { return a.DataBaseEntryId < b.DataBaseEntryId; });
}

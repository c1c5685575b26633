/*
 * A vector of trace summaries whose virtual destructor lets a derived list be deleted through a
 * pointer to this class, but not through a plain vector pointer.
 */
#pragma once

#include <vector>

#include "rdb/RdbTraceSummary.h"

// A list of trace summaries.
class RdbTraceSummaryTbl : public std::vector<RdbTraceSummary> {
 public:
  using std::vector<RdbTraceSummary>::vector;
  RdbTraceSummaryTbl() = default;
  RdbTraceSummaryTbl(const RdbTraceSummaryTbl&) = default;
  RdbTraceSummaryTbl(RdbTraceSummaryTbl&&) = default;
  RdbTraceSummaryTbl& operator=(const RdbTraceSummaryTbl&) = default;
  RdbTraceSummaryTbl& operator=(RdbTraceSummaryTbl&&) = default;
  virtual ~RdbTraceSummaryTbl() = default;
};

#pragma once

#include <vector>

#include "rdb/QLXTblEntry.h"

// The rows of a cluster table in the order they were added or read.
class QLXTbl : public std::vector<QLXTblEntry> {
 public:
  using std::vector<QLXTblEntry>::vector;
  QLXTbl() = default;
  QLXTbl(const QLXTbl&) = default;
  QLXTbl(QLXTbl&&) = default;
  QLXTbl& operator=(const QLXTbl&) = default;
  QLXTbl& operator=(QLXTbl&&) = default;
  virtual ~QLXTbl() = default;
};

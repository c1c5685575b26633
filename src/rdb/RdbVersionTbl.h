/*
 * A vector of version rows; the moves are defaulted explicitly because the declared destructor
 * would otherwise suppress them and leave copies.
 */
#pragma once

#include <vector>

#include "rdb/RdbVersion.h"

// A list of version rows.
class RdbVersionTbl : public std::vector<RdbVersion> {
 public:
  using std::vector<RdbVersion>::vector;
  RdbVersionTbl() = default;
  RdbVersionTbl(const RdbVersionTbl&) = default;
  RdbVersionTbl(RdbVersionTbl&&) = default;
  RdbVersionTbl& operator=(const RdbVersionTbl&) = default;
  RdbVersionTbl& operator=(RdbVersionTbl&&) = default;
  virtual ~RdbVersionTbl() = default;
};

#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "ccpxcp/CompuTabBase.h"

namespace ccp_xcp {

// Raw values to numbers, one row per value, in file order, with a default and whether to
// interpolate between rows.
class NumCompuTab : public CompuTabBase {
 public:
  struct tabRow_t {
    double inValue = 0.0;
    double outValue = 0.0;
    bool operator==(const tabRow_t& other) const = default;
  };

  NumCompuTab() { NumCompuTab::init(); }

  std::unique_ptr<CompuTabBase> clone() const override;
  void init() override;
  // Every field: a changed default or interpolation is a changed table.
  bool isEqual(const CompuTabBase& other) const override;

  std::vector<tabRow_t> rows;
  double defValueNum;
  bool interpolation;
};

// "[DEBUG] ccp_xcp::NumCompuTab", the common form, a line per row, "defValueNum = " and
// "\ninterpolation = "; no line end.
std::ostream& operator<<(std::ostream& os, const NumCompuTab& table);

}  // namespace ccp_xcp

#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ccpxcp/CompuTabBase.h"

namespace ccp_xcp {

// Raw values to texts, one row per value, in file order.
class VerbalCompuTab : public CompuTabBase {
 public:
  struct tabRow_t {
    double inValue = 0.0;
    std::string outValue;
    bool operator==(const tabRow_t& other) const = default;
  };

  VerbalCompuTab() { VerbalCompuTab::init(); }

  std::unique_ptr<CompuTabBase> clone() const override;
  void init() override;
  bool isEqual(const CompuTabBase& other) const override;

  // Every in-value a whole number in 0 ... 4294967295 (true for no rows): the table can become
  // a value table with 32-bit keys.
  bool hasOnlyUInt32InValues() const;

  std::vector<tabRow_t> rows;
};

// Whether a value is a whole number in 0 ... 4294967295 (a NaN is not).
bool isUInt32Value(double value);

// "[DEBUG] ccp_xcp::VerbalCompuTab", the common form, then a line per row.
std::ostream& operator<<(std::ostream& os, const VerbalCompuTab& table);

}  // namespace ccp_xcp

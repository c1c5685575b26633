#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ccpxcp/CompuTabBase.h"

namespace ccp_xcp {

// Ranges of raw values to texts, one row per range, in file order.
class VerbalRangeCompuTab : public CompuTabBase {
 public:
  struct tabRow_t {
    double inValueMin = 0.0;
    double inValueMax = 0.0;
    std::string outValue;
    bool operator==(const tabRow_t& other) const = default;
  };

  VerbalRangeCompuTab() { VerbalRangeCompuTab::init(); }

  std::unique_ptr<CompuTabBase> clone() const override;
  void init() override;
  bool isEqual(const CompuTabBase& other) const override;

  // Every range a single whole number in 0 ... 4294967295 (true for no rows).
  bool hasOnlySingleUInt32Ranges() const;

  std::vector<tabRow_t> rows;
};

// "[DEBUG] ccp_xcp::VerbalRangeCompuTab", the common form, then a line per row.
std::ostream& operator<<(std::ostream& os, const VerbalRangeCompuTab& table);

}  // namespace ccp_xcp

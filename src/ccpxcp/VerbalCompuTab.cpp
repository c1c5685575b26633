#include "ccpxcp/VerbalCompuTab.h"

namespace ccp_xcp {

void VerbalCompuTab::init() {
  CompuTabBase::init();
  type = VERBAL;
  rows.clear();
}

std::unique_ptr<CompuTabBase> VerbalCompuTab::clone() const {
  auto copy = std::make_unique<VerbalCompuTab>();
  copy->copyBaseFields(*this);
  copy->rows = rows;
  return copy;
}

bool VerbalCompuTab::isEqual(const CompuTabBase& other) const {
  if (!CompuTabBase::isEqual(other)) return false;
  const auto* o = dynamic_cast<const VerbalCompuTab*>(&other);
  return o != nullptr && rows == o->rows;
}

bool isUInt32Value(double value) {
  // The range test first: the conversion below is only defined inside it (a NaN fails it too).
  if (!(value >= 0.0 && value <= 4294967295.0)) return false;
  return value == static_cast<double>(static_cast<uint64_t>(value));
}

bool VerbalCompuTab::hasOnlyUInt32InValues() const {
  for (const tabRow_t& row : rows)
    if (!isUInt32Value(row.inValue)) return false;
  return true;
}

std::ostream& operator<<(std::ostream& os, const VerbalCompuTab& table) {
  os << "[DEBUG] ccp_xcp::VerbalCompuTab\n" << static_cast<const CompuTabBase&>(table) << std::endl;
  for (size_t i = 0; i < table.rows.size(); ++i)
    os << "[" << i << "]: inValue = " << table.rows[i].inValue << "  outValue = " << table.rows[i].outValue << "\n";
  return os;
}

}  // namespace ccp_xcp

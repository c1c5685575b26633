#include "ccpxcp/VerbalRangeCompuTab.h"

#include "ccpxcp/VerbalCompuTab.h"

namespace ccp_xcp {

void VerbalRangeCompuTab::init() {
  CompuTabBase::init();
  type = VERBAL_RANGE;
  rows.clear();
}

std::unique_ptr<CompuTabBase> VerbalRangeCompuTab::clone() const {
  auto copy = std::make_unique<VerbalRangeCompuTab>();
  copy->copyBaseFields(*this);
  copy->rows = rows;
  return copy;
}

bool VerbalRangeCompuTab::isEqual(const CompuTabBase& other) const {
  if (!CompuTabBase::isEqual(other)) return false;
  const auto* o = dynamic_cast<const VerbalRangeCompuTab*>(&other);
  return o != nullptr && rows == o->rows;
}

bool VerbalRangeCompuTab::hasOnlySingleUInt32Ranges() const {
  for (const tabRow_t& row : rows)
    if (!isUInt32Value(row.inValueMin) || !isUInt32Value(row.inValueMax) || row.inValueMin != row.inValueMax)
      return false;
  return true;
}

std::ostream& operator<<(std::ostream& os, const VerbalRangeCompuTab& table) {
  os << "[DEBUG] ccp_xcp::VerbalRangeCompuTab\n" << static_cast<const CompuTabBase&>(table) << std::endl;
  for (size_t i = 0; i < table.rows.size(); ++i)
    os << "[" << i << "]: inValueMin = " << table.rows[i].inValueMin << "  inValueMax = " << table.rows[i].inValueMax
       << "  outValue = " << table.rows[i].outValue << std::endl;
  return os;
}

}  // namespace ccp_xcp

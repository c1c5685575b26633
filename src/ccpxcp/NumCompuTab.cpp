#include "ccpxcp/NumCompuTab.h"

namespace ccp_xcp {

void NumCompuTab::init() {
  CompuTabBase::init();
  type = NUMERICAL;
  rows.clear();
  defValueNum = 0.0;
  interpolation = false;
}

std::unique_ptr<CompuTabBase> NumCompuTab::clone() const {
  auto copy = std::make_unique<NumCompuTab>();
  copy->copyBaseFields(*this);
  copy->rows = rows;
  copy->defValueNum = defValueNum;
  copy->interpolation = interpolation;
  return copy;
}

bool NumCompuTab::isEqual(const CompuTabBase& other) const {
  if (!CompuTabBase::isEqual(other)) return false;
  const auto* o = dynamic_cast<const NumCompuTab*>(&other);
  return o != nullptr && rows == o->rows && defValueNum == o->defValueNum && interpolation == o->interpolation;
}

std::ostream& operator<<(std::ostream& os, const NumCompuTab& table) {
  os << "[DEBUG] ccp_xcp::NumCompuTab" << std::endl << static_cast<const CompuTabBase&>(table) << std::endl;
  for (size_t i = 0; i < table.rows.size(); ++i)
    os << "[" << i << "]: inValue = " << table.rows[i].inValue << "  outValue = " << table.rows[i].outValue
       << std::endl;
  return os << "defValueNum = " << table.defValueNum << "\ninterpolation = " << int{table.interpolation};
}

}  // namespace ccp_xcp

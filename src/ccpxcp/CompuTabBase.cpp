#include "ccpxcp/CompuTabBase.h"

namespace ccp_xcp {

void CompuTabBase::init() {
  id.clear();
  defValue.clear();
  type = UNKNOWN;
}

void CompuTabBase::copyBaseFields(const CompuTabBase& other) {
  id = other.id;
  defValue = other.defValue;
}

std::unique_ptr<CompuTabBase> CompuTabBase::clone() const {
  auto copy = std::make_unique<CompuTabBase>();
  copy->copyBaseFields(*this);
  return copy;
}

bool CompuTabBase::isEqual(const CompuTabBase& other) const {
  return id == other.id && defValue == other.defValue && type == other.type;
}

const char* typeToString(CompuTabBase::type_t type) {
  switch (type) {
    case CompuTabBase::VERBAL: return "verbal";
    case CompuTabBase::VERBAL_RANGE: return "verbal_range";
    case CompuTabBase::NUMERICAL: return "numerical";
    default: return "unknown";
  }
}

std::ostream& operator<<(std::ostream& os, CompuTabBase::type_t type) { return os << typeToString(type); }

std::ostream& operator<<(std::ostream& os, const CompuTabBase& table) {
  return os << "[DEBUG] ccp_xcp::CompuTabBase"
            << "\nid = " << table.id << "\ndefValue = " << table.defValue;
}

}  // namespace ccp_xcp

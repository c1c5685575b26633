#include "ccpxcp/CompuMethodBase.h"

namespace ccp_xcp {

void CompuMethodBase::init() {
  id.clear();
  format.clear();
  unit.clear();
  type = UNKNOWN;
}

void CompuMethodBase::copyBaseFields(const CompuMethodBase& other) {
  id = other.id;
  format = other.format;
  unit = other.unit;
}

std::unique_ptr<CompuMethodBase> CompuMethodBase::clone() const {
  auto copy = std::make_unique<CompuMethodBase>();
  copy->copyBaseFields(*this);
  return copy;
}

bool CompuMethodBase::isEqual(const CompuMethodBase& other) const {
  return id == other.id && format == other.format && unit == other.unit && type == other.type;
}

const char* typeToString(CompuMethodBase::type_t type) {
  switch (type) {
    case CompuMethodBase::IDENTICAL: return "identical";
    case CompuMethodBase::FORM: return "form";
    case CompuMethodBase::LINEAR: return "linear";
    case CompuMethodBase::RAT_FUNC: return "rat_func";
    case CompuMethodBase::TAB_VERB: return "tab_verb";
    default: return "unknown";
  }
}

std::ostream& operator<<(std::ostream& os, CompuMethodBase::type_t type) { return os << typeToString(type); }

std::ostream& operator<<(std::ostream& os, const CompuMethodBase& method) {
  return os << "[DEBUG] ccp_xcp::CompuMethodBase"
            << "\nid = " << method.id << "\nformat = " << method.format << "\nunit = " << method.unit;
}

}  // namespace ccp_xcp

#include "ccpxcp/TabCompuMethod.h"

namespace ccp_xcp {

void TabCompuMethod::init() {
  CompuMethodBase::init();
  type = TAB_VERB;
  compuTabRef.clear();
}

std::unique_ptr<CompuMethodBase> TabCompuMethod::clone() const {
  auto copy = std::make_unique<TabCompuMethod>();
  copy->copyBaseFields(*this);
  copy->compuTabRef = compuTabRef;
  return copy;
}

bool TabCompuMethod::isEqual(const CompuMethodBase& other) const {
  if (!CompuMethodBase::isEqual(other)) return false;
  const auto* o = dynamic_cast<const TabCompuMethod*>(&other);
  return o != nullptr && compuTabRef == o->compuTabRef;
}

std::ostream& operator<<(std::ostream& os, const TabCompuMethod& method) {
  return os << "[DEBUG] ccp_xcp::TabCompuMethod\n"
            << static_cast<const CompuMethodBase&>(method) << "\ncompuTabRef = " << method.compuTabRef;
}

}  // namespace ccp_xcp

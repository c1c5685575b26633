#include "ccpxcp/IdenticalCompuMethod.h"

namespace ccp_xcp {

void IdenticalCompuMethod::init() {
  CompuMethodBase::init();
  type = IDENTICAL;
}

std::unique_ptr<CompuMethodBase> IdenticalCompuMethod::clone() const {
  auto copy = std::make_unique<IdenticalCompuMethod>();
  copy->copyBaseFields(*this);
  return copy;
}

bool IdenticalCompuMethod::isEqual(const CompuMethodBase& other) const {
  if (!CompuMethodBase::isEqual(other)) return false;
  const auto* o = dynamic_cast<const IdenticalCompuMethod*>(&other);
  return o != nullptr;
}

std::ostream& operator<<(std::ostream& os, const IdenticalCompuMethod& method) {
  return os << "[DEBUG] ccp_xcp::IdenticalCompuMethod\n" << static_cast<const CompuMethodBase&>(method);
}

}  // namespace ccp_xcp

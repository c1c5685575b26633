#include "ccpxcp/LinearCompuMethod.h"

namespace ccp_xcp {

void LinearCompuMethod::init() {
  CompuMethodBase::init();
  type = LINEAR;
  factor = 0.0;
  offset = 0.0;
}

std::unique_ptr<CompuMethodBase> LinearCompuMethod::clone() const {
  auto copy = std::make_unique<LinearCompuMethod>();
  copy->copyBaseFields(*this);
  copy->factor = factor;
  copy->offset = offset;
  return copy;
}

bool LinearCompuMethod::isEqual(const CompuMethodBase& other) const {
  if (!CompuMethodBase::isEqual(other)) return false;
  const auto* o = dynamic_cast<const LinearCompuMethod*>(&other);
  return o != nullptr && factor == o->factor && offset == o->offset;
}

std::ostream& operator<<(std::ostream& os, const LinearCompuMethod& method) {
  os << "[DEBUG] ccp_xcp::LinearCompuMethod" << std::endl << static_cast<const CompuMethodBase&>(method) << std::endl;
  os << "factor=" << method.factor << std::endl;
  return os << "offset = " << method.offset;
}

}  // namespace ccp_xcp

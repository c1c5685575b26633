#include "ccpxcp/FormCompuMethod.h"

namespace ccp_xcp {

void FormCompuMethod::init() {
  CompuMethodBase::init();
  type = FORM;
  formula.clear();
}

std::unique_ptr<CompuMethodBase> FormCompuMethod::clone() const {
  auto copy = std::make_unique<FormCompuMethod>();
  copy->copyBaseFields(*this);
  copy->formula = formula;
  return copy;
}

bool FormCompuMethod::isEqual(const CompuMethodBase& other) const {
  if (!CompuMethodBase::isEqual(other)) return false;
  const auto* o = dynamic_cast<const FormCompuMethod*>(&other);
  return o != nullptr && formula == o->formula;
}

std::ostream& operator<<(std::ostream& os, const FormCompuMethod& method) {
  return os << "[DEBUG] ccp_xcp::FormCompuMethod\n"
            << static_cast<const CompuMethodBase&>(method) << "\nformula = " << method.formula;
}

}  // namespace ccp_xcp

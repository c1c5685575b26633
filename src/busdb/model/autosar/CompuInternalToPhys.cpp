/*
 * Takes factor and offset from the first linear scale of the section, searched anew by each
 * getter, so that both come from the same scale.
 */
#include "busdb/model/autosar/CompuInternalToPhys.h"

namespace KRNXClientParser::Autosar {

CompuInternalToPhys::CompuInternalToPhys() : AbstractReferrableWithChilds(TypeId::AUTOSAR_COMPU_INTERNAL_TO_PHYS) {}

CompuInternalToPhys::~CompuInternalToPhys() = default;

const CompuScale* CompuInternalToPhys::getLinearScale() const {
  for (const auto& scale : compuScales_) {
    // Scales that only give a text are passed over, and linear scales after the first have no
    // effect.
    if (scale->isLinear()) return scale.get();
  }
  return nullptr;
}

double CompuInternalToPhys::getFactor() const {
  const CompuScale* scale = getLinearScale();
  return scale != nullptr ? scale->getFactor() : 1.0;
}

double CompuInternalToPhys::getOffset() const {
  const CompuScale* scale = getLinearScale();
  return scale != nullptr ? scale->getOffset() : 0.0;
}

}  // namespace KRNXClientParser::Autosar

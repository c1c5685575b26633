/*
 * Gives the numerator its type ID; its linearity test reads the inherited coefficients.
 */
#include "busdb/model/autosar/CompuNumerator.h"

namespace KRNXClientParser::Autosar {

CompuNumerator::CompuNumerator() : AbstractReferrableNoChilds(TypeId::AUTOSAR_COMPU_NUMERATOR) {}

CompuNumerator::~CompuNumerator() = default;

}  // namespace KRNXClientParser::Autosar

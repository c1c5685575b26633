/*
 * Gives the denominator its type ID; its validity tests read the inherited coefficients.
 */
#include "busdb/model/autosar/CompuDenominator.h"

namespace KRNXClientParser::Autosar {

CompuDenominator::CompuDenominator() : AbstractReferrableNoChilds(TypeId::AUTOSAR_COMPU_DENOMINATOR) {}

CompuDenominator::~CompuDenominator() = default;

}  // namespace KRNXClientParser::Autosar

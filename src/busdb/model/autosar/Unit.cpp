/*
 * Builds a unit by handing its type id to the base class.
 */
#include "busdb/model/autosar/Unit.h"

namespace KRNXClientParser::Autosar {

Unit::Unit() : MappedAbstractReferrableNoChilds(TypeId::AUTOSAR_UNIT) {}

Unit::~Unit() = default;

}  // namespace KRNXClientParser::Autosar

/*
 * Hands the base the same type id that Unit::kTypeId publishes.
 */
#include "busdb/model/fibex/Unit.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

Unit::Unit() : MappedAbstractReferrableNoChilds(TypeId::FIBEX_UNIT) {}

Unit::~Unit() = default;

}  // namespace KRNXClientParser::FIBEX

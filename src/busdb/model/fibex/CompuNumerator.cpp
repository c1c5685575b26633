/*
 * Supplies the type id directly, as this class has no base constructor to pass it to.
 */
#include "busdb/model/fibex/CompuNumerator.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

CompuNumerator::~CompuNumerator() = default;

int32_t CompuNumerator::getTypeId() const { return TypeId::FIBEX_COMPU_NUMERATOR; }

}  // namespace KRNXClientParser::FIBEX

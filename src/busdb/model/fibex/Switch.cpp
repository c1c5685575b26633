/*
 * Tags every Switch with its type id by way of the base constructor.
 */
#include "busdb/model/fibex/Switch.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

Switch::Switch() : AbstractReferrableNoChilds(TypeId::FIBEX_SWITCH) {}

Switch::~Switch() = default;

}  // namespace KRNXClientParser::FIBEX

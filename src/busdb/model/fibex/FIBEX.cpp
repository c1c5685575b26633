/*
 * Builds the FIBEX element by handing its type id to the mapped base class.
 */
#include "busdb/model/fibex/FIBEX.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

FIBEX::FIBEX() : MappedAbstractReferrableNoChilds(TypeId::FIBEX) {}

FIBEX::~FIBEX() = default;

}  // namespace KRNXClientParser::FIBEX

/*
 * Passes the literal's type number to its base; value access is inline in the header.
 */
#include "busdb/model/autosar/BooleanLiteral.h"

namespace KRNXClientParser::Autosar {

BooleanLiteral::BooleanLiteral() : MappedAbstractReferrableNoChilds(TypeId::AUTOSAR_BOOLEAN_LITERAL) {}

BooleanLiteral::~BooleanLiteral() = default;

}  // namespace KRNXClientParser::Autosar

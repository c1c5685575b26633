#include "busdb/model/autosar/IntegerLiteral.h"

namespace KRNXClientParser::Autosar {

IntegerLiteral::IntegerLiteral() : MappedAbstractReferrableNoChilds(TypeId::AUTOSAR_INTEGER_LITERAL) {}

IntegerLiteral::~IntegerLiteral() = default;

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/IPduTriggeringParserAr4.h"

#include "busdb/model/AutosarNames.h"

namespace KRNXClientParser::Autosar {

std::string_view IPduTriggeringParserAr4::getElementName() const { return AutosarNames::PDU_TRIGGERING; }

}  // namespace KRNXClientParser::Autosar

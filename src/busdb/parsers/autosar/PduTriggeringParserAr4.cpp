#include "busdb/parsers/autosar/PduTriggeringParserAr4.h"

#include "busdb/model/AutosarNames.h"

namespace KRNXClientParser::Autosar {

std::string_view PduTriggeringParserAr4::getElementName() const { return AutosarNames::PDU_TRIGGERING; }

}  // namespace KRNXClientParser::Autosar

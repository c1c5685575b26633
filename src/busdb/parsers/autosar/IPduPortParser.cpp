#include "busdb/parsers/autosar/IPduPortParser.h"

#include "busdb/model/AutosarNames.h"

namespace KRNXClientParser::Autosar {

std::string_view IPduPortParser::getElementName() const { return AutosarNames::I_PDU_PORT; }

}  // namespace KRNXClientParser::Autosar

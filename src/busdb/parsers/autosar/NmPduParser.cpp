#include "busdb/parsers/autosar/NmPduParser.h"

#include "busdb/model/AutosarNames.h"

namespace KRNXClientParser::Autosar {

std::string_view NmPduParser::getElementName() const { return AutosarNames::NM_PDU; }

}  // namespace KRNXClientParser::Autosar

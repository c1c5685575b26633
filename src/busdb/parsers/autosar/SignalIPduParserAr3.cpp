#include "busdb/parsers/autosar/SignalIPduParserAr3.h"

#include "busdb/model/AutosarNames.h"

namespace KRNXClientParser::Autosar {

std::string_view SignalIPduParserAr3::getElementName() const { return AutosarNames::SIGNAL_I_PDU; }

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/ISignalIPduParserAr4.h"

#include "busdb/model/AutosarNames.h"

namespace KRNXClientParser::Autosar {

std::string_view ISignalIPduParserAr4::getElementName() const { return AutosarNames::I_SIGNAL_I_PDU; }

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/ISignalToIPduMappingParserAr3.h"

#include "busdb/model/CommonNames.h"

namespace KRNXClientParser::Autosar {

std::string_view ISignalToIPduMappingParserAr3::getSignalRefElementName() const { return CommonNames::SIGNAL_REF; }

}  // namespace KRNXClientParser::Autosar

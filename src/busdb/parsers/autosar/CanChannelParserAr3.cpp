#include "busdb/parsers/autosar/CanChannelParserAr3.h"

#include "busdb/model/AutosarNames.h"

namespace KRNXClientParser::Autosar {

std::string_view CanChannelParserAr3::getElementName() const { return AutosarNames::PHYSICAL_CHANNEL; }

}  // namespace KRNXClientParser::Autosar

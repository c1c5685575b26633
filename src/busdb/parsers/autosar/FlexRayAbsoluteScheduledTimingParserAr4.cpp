#include "busdb/parsers/autosar/FlexRayAbsoluteScheduledTimingParserAr4.h"

#include "busdb/model/AutosarNames.h"

namespace KRNXClientParser::Autosar {

std::string_view FlexRayAbsoluteScheduledTimingParserAr4::getElementName() const {
  return AutosarNames::FLEXRAY_ABSOLUTELY_SCHEDULED_TIMING;
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/FlexRayFrameTriggeringParserAr4.h"

#include "busdb/parsers/autosar/FlexRayAbsoluteScheduledTimingParserAr4.h"

namespace KRNXClientParser::Autosar {

std::vector<std::unique_ptr<IElementParser>> FlexRayFrameTriggeringParserAr4::getChildParsers() {
  return newParsers<FlexRayAbsoluteScheduledTimingParserAr4>();
}

}  // namespace KRNXClientParser::Autosar

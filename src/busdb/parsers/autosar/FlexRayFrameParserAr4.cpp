#include "busdb/parsers/autosar/FlexRayFrameParserAr4.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/PduToFrameMappingParserAr4.h"

namespace KRNXClientParser::Autosar {

std::string_view FlexRayFrameParserAr4::getElementName() const { return AutosarNames::FLEXRAY_FRAME; }

std::vector<std::unique_ptr<IElementParser>> FlexRayFrameParserAr4::getChildParsers() {
  return newParsers<PduToFrameMappingParserAr4>();
}

}  // namespace KRNXClientParser::Autosar

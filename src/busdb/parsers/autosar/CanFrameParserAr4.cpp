#include "busdb/parsers/autosar/CanFrameParserAr4.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/PduToFrameMappingParserAr4.h"

namespace KRNXClientParser::Autosar {

std::string_view CanFrameParserAr4::getElementName() const { return AutosarNames::CAN_FRAME; }

std::vector<std::unique_ptr<IElementParser>> CanFrameParserAr4::getChildParsers() {
  return newParsers<PduToFrameMappingParserAr4>();
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/FrameParserAr3.h"

#include "busdb/parsers/autosar/PduToFrameMappingParserAr3.h"

namespace KRNXClientParser::Autosar {

std::vector<std::unique_ptr<IElementParser>> FrameParserAr3::getChildParsers() {
  return newParsers<PduToFrameMappingParserAr3>();
}

}  // namespace KRNXClientParser::Autosar

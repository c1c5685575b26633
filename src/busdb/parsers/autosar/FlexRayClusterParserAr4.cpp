#include "busdb/parsers/autosar/FlexRayClusterParserAr4.h"

#include "busdb/parsers/autosar/FlexRayClusterConditionalParser.h"

namespace KRNXClientParser::Autosar {

std::vector<std::unique_ptr<IElementParser>> FlexRayClusterParserAr4::getChildParsers() {
  return newParsers<FlexRayClusterConditionalParser>();
}

}  // namespace KRNXClientParser::Autosar

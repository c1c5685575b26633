#include "busdb/parsers/autosar/FlexRayChannelParserAr4.h"

#include "busdb/parsers/autosar/FlexRayFrameTriggeringParserAr4.h"
#include "busdb/parsers/autosar/IPduTriggeringParserAr4.h"
#include "busdb/parsers/autosar/ISignalTriggeringParser.h"

namespace KRNXClientParser::Autosar {

std::vector<std::unique_ptr<IElementParser>> FlexRayChannelParserAr4::getChildParsers() {
  return newParsers<FlexRayFrameTriggeringParserAr4, IPduTriggeringParserAr4, ISignalTriggeringParser>();
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/FlexRayChannelParserAr3.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/FlexRayFrameTriggeringParserAr3.h"
#include "busdb/parsers/autosar/IPduTriggeringParserAr3.h"
#include "busdb/parsers/autosar/ISignalTriggeringParser.h"

namespace KRNXClientParser::Autosar {

std::string_view FlexRayChannelParserAr3::getElementName() const { return AutosarNames::FLEXRAY_PHYSICAL_CHANNEL; }

std::vector<std::unique_ptr<IElementParser>> FlexRayChannelParserAr3::getChildParsers() {
  return newParsers<FlexRayFrameTriggeringParserAr3, IPduTriggeringParserAr3, ISignalTriggeringParser>();
}

bool FlexRayChannelParserAr3::parseElement(const XmlNode* node, FlexRayChannel* object) {
  if (node == nullptr || object == nullptr) return false;
  return true;
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/FlexRayFrameTriggeringParserAr3.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/FlexRayAbsoluteScheduledTimingParserAr3.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view FlexRayFrameTriggeringParserAr3::getElementName() const {
  return AutosarNames::FLEXRAY_FRAME_TRIGGERING;
}

std::vector<std::unique_ptr<IElementParser>> FlexRayFrameTriggeringParserAr3::getChildParsers() {
  return newParsers<FlexRayAbsoluteScheduledTimingParserAr3>();
}

bool FlexRayFrameTriggeringParserAr3::parseElement(const XmlNode* node, FlexRayFrameTriggering* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::FRAME_REF) {
    object->setFrameRef(readText(node));
  } else if (name == N::FRAME_PORT_REFS) {
    forEachReference(node, N::FRAME_PORT_REF,
                     [object](std::string reference) { object->addFramePortRef(std::move(reference)); });
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

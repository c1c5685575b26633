#include "busdb/parsers/autosar/FlexRayClusterParserAr3.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/FlexRayChannelParserAr3.h"

namespace KRNXClientParser::Autosar {

std::string_view FlexRayClusterParserAr3::getElementName() const { return AutosarNames::FLEXRAY_CLUSTER; }

std::vector<std::unique_ptr<IElementParser>> FlexRayClusterParserAr3::getChildParsers() {
  return newParsers<FlexRayChannelParserAr3>();
}

bool FlexRayClusterParserAr3::parseElement(const XmlNode* node, FlexRayCluster* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::NUMBER_OF_STATIC_SLOTS) {
    if (const auto value = readInt32(*this, node)) object->setNumberOfStaticSlots(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

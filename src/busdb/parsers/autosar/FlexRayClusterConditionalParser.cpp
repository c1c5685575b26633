#include "busdb/parsers/autosar/FlexRayClusterConditionalParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/FlexRayChannelParserAr4.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view FlexRayClusterConditionalParser::getElementName() const {
  return AutosarNames::FLEXRAY_CLUSTER_CONDITIONAL;
}

std::vector<std::unique_ptr<IElementParser>> FlexRayClusterConditionalParser::getChildParsers() {
  return newParsers<FlexRayChannelParserAr4>();
}

bool FlexRayClusterConditionalParser::parseElement(const XmlNode* node, FlexRayClusterConditional* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::BAUDRATE) {
    if (const auto value = readInt64(*this, node)) object->setBaudrate(*value);
  } else if (name == CommonNames::NUMBER_OF_STATIC_SLOTS) {
    if (const auto value = readInt32(*this, node)) object->setNumberOfStaticSlots(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/CanClusterParserAr3.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/CanChannelParserAr3.h"

namespace KRNXClientParser::Autosar {

std::string_view CanClusterParserAr3::getElementName() const { return AutosarNames::CAN_CLUSTER; }

std::vector<std::unique_ptr<IElementParser>> CanClusterParserAr3::getChildParsers() {
  return newParsers<CanChannelParserAr3>();
}

bool CanClusterParserAr3::parseElement(const XmlNode* node, CanCluster* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::SPEED) {
    if (const auto value = readInt64(*this, node)) object->setBaudrate(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

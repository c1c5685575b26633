#include "busdb/parsers/autosar/UnitParser.h"

#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

std::string_view UnitParser::getElementName() const { return CommonNames::UNIT; }

bool UnitParser::parseElement(const XmlNode* node, Unit* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::DISPLAY_NAME) object->setDisplayName(readText(node));
  return true;
}

}  // namespace KRNXClientParser::Autosar

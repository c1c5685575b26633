#include "busdb/parsers/autosar/BooleanLiteralParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

std::string_view BooleanLiteralParser::getElementName() const { return AutosarNames::BOOLEAN_LITERAL; }

bool BooleanLiteralParser::parseElement(const XmlNode* node, BooleanLiteral* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::VALUE) object->setValue(readFlag(node));
  return true;
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/IntegerLiteralParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

std::string_view IntegerLiteralParser::getElementName() const { return AutosarNames::INTEGER_LITERAL; }

bool IntegerLiteralParser::parseElement(const XmlNode* node, IntegerLiteral* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::VALUE) {
    if (const auto value = readInt64(*this, node)) object->setValue(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/CompuNumeratorParser.h"

#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

std::string_view CompuNumeratorParser::getElementName() const { return CommonNames::COMPU_NUMERATOR; }

bool CompuNumeratorParser::parseElement(const XmlNode* node, CompuNumerator* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::V) object->addCoefficient(readNumber(node, true));
  return true;
}

}  // namespace KRNXClientParser::Autosar

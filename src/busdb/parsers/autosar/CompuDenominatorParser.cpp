#include "busdb/parsers/autosar/CompuDenominatorParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

std::string_view CompuDenominatorParser::getElementName() const { return AutosarNames::COMPU_DENOMINATOR; }

bool CompuDenominatorParser::parseElement(const XmlNode* node, CompuDenominator* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::V) object->addCoefficient(readNumber(node, true));
  return true;
}

}  // namespace KRNXClientParser::Autosar

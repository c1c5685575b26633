#include "busdb/parsers/fibex/CompuScaleParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/CompuNumeratorParser.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view CompuScaleParser::getElementName() const { return CommonNames::COMPU_SCALE; }

bool CompuScaleParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> CompuScaleParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<CompuNumeratorParser>());
  return parsers;
}

bool CompuScaleParser::parseElement(const XmlNode* node, CompuScale* compuScale) {
  if (node == nullptr || compuScale == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  std::string_view type;
  if (name == CommonNames::LOWER_LIMIT) {
    compuScale->setLowerLimit(readNumber(node, false));
    if (attributeOf(node, CommonNames::INTERVAL_TYPE, type))
      compuScale->setLowerLimitIntervalType(intervalType(type));
  } else if (name == CommonNames::UPPER_LIMIT) {
    compuScale->setUpperLimit(readNumber(node, false));
    if (attributeOf(node, CommonNames::INTERVAL_TYPE, type))
      compuScale->setUpperLimitIntervalType(intervalType(type));
  } else if (name == FibexNames::COMPU_CONST) {
    for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
      const std::string_view childName = Xml::localName(child);
      if (Xml::isElement(child) && (childName == CommonNames::V || childName == CommonNames::VT)) {
        compuScale->setCompuConst(Xml::textString(child));
        break;
      }
    }
  }
  return true;
}

std::unique_ptr<CompuScale> CompuScaleParser::createObject() { return std::make_unique<CompuScale>(); }

}  // namespace KRNXClientParser::FIBEX

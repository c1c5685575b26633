#include "busdb/parsers/fibex/UnitParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"

namespace KRNXClientParser::FIBEX {

std::string_view UnitParser::getElementName() const { return CommonNames::UNIT; }

bool UnitParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> UnitParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool UnitParser::parseElement(const XmlNode* node, Unit* unit) {
  if (node == nullptr || unit == nullptr) return false;
  if (Xml::localName(node) == CommonNames::DISPLAY_NAME) unit->setDisplayName(Xml::text(node));
  return true;
}

std::unique_ptr<Unit> UnitParser::createObject() { return std::make_unique<Unit>(); }

}  // namespace KRNXClientParser::FIBEX

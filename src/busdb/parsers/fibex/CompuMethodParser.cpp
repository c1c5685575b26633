#include "busdb/parsers/fibex/CompuMethodParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/CompuScaleParser.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view CompuMethodParser::getElementName() const { return CommonNames::COMPU_METHOD; }

bool CompuMethodParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> CompuMethodParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<CompuScaleParser>());
  return parsers;
}

bool CompuMethodParser::parseElement(const XmlNode* node, CompuMethod* compuMethod) {
  if (node == nullptr || compuMethod == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  std::string ref;
  if (name == FibexNames::CATEGORY) {
    compuMethod->setCategory(categoryCode(Xml::text(node)));
  } else if (name == CommonNames::UNIT_REF) {
    if (Xml::attributeText(node, FibexNames::ID_REF, ref)) compuMethod->setUnitRef(ref);
  }
  return true;
}

std::unique_ptr<CompuMethod> CompuMethodParser::createObject() { return std::make_unique<CompuMethod>(); }

}  // namespace KRNXClientParser::FIBEX

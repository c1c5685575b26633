#include "busdb/parsers/fibex/CompuNumeratorParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"

namespace KRNXClientParser::FIBEX {

std::string_view CompuNumeratorParser::getElementName() const { return CommonNames::COMPU_NUMERATOR; }

bool CompuNumeratorParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> CompuNumeratorParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool CompuNumeratorParser::parseElement(const XmlNode* node, CompuNumerator* numerator) {
  if (node == nullptr || numerator == nullptr) return false;
  if (Xml::localName(node) == CommonNames::V) numerator->addV(readNumber(node, false));
  return true;
}

std::unique_ptr<CompuNumerator> CompuNumeratorParser::createObject() { return std::make_unique<CompuNumerator>(); }

}  // namespace KRNXClientParser::FIBEX

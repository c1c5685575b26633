#include "busdb/parsers/fibex/CodingParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/CompuMethodParser.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view CodingParser::getElementName() const { return FibexNames::CODING; }

bool CodingParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> CodingParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<CompuMethodParser>());
  return parsers;
}

bool CodingParser::parseElement(const XmlNode* node, Coding* coding) {
  if (node == nullptr || coding == nullptr) return false;
  if (Xml::localName(node) != FibexNames::CODED_TYPE) return true;
  std::string_view encoding;
  if (attributeOf(node, FibexNames::ENCODING, encoding)) coding->setEncoding(encodingCode(encoding));
  if (const XmlNode* length = Xml::firstChildNamed(node, FibexNames::BIT_LENGTH)) {
    coding->setBitLength(ModelNumbers::decimalInt32(Xml::text(length)));
  }
  return true;
}

std::unique_ptr<Coding> CodingParser::createObject() { return std::make_unique<Coding>(); }

}  // namespace KRNXClientParser::FIBEX

#include "busdb/parsers/fibex/MultiplexerParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/DynamicPartParser.h"
#include "busdb/parsers/fibex/FibexCodes.h"
#include "busdb/parsers/fibex/StaticPartParser.h"
#include "busdb/parsers/fibex/SwitchParser.h"

namespace KRNXClientParser::FIBEX {

std::string_view MultiplexerParser::getElementName() const { return FibexNames::MULTIPLEXER; }

bool MultiplexerParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> MultiplexerParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<SwitchParser>());
  parsers.push_back(std::make_unique<DynamicPartParser>());
  parsers.push_back(std::make_unique<StaticPartParser>());
  return parsers;
}

bool MultiplexerParser::parseElement(const XmlNode* node, Multiplexer* multiplexer) {
  if (node == nullptr || multiplexer == nullptr) return false;
  std::string_view extended;
  if (attributeOf(node, FibexNames::EXTENDED_ADDRESSING, extended)) {
    multiplexer->setExtendedAddressing(ModelNumbers::isUpperCaseTrue(extended));
  }
  return true;
}

std::unique_ptr<Multiplexer> MultiplexerParser::createObject() { return std::make_unique<Multiplexer>(); }

}  // namespace KRNXClientParser::FIBEX

#include "busdb/parsers/fibex/SwitchParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"

namespace KRNXClientParser::FIBEX {

std::string_view SwitchParser::getElementName() const { return FibexNames::SWITCH; }

bool SwitchParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> SwitchParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool SwitchParser::parseElement(const XmlNode* node, Switch* multiplexerSwitch) {
  if (node == nullptr || multiplexerSwitch == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::SHORT_NAME) {
    // Names the switch signal; the walk names mapped objects only.
    multiplexerSwitch->setShortName(Xml::textString(node));
  } else if (name == FibexNames::BIT_LENGTH) {
    multiplexerSwitch->setBitLength(ModelNumbers::decimalInt32(Xml::text(node)));
  } else if (name == FibexNames::BIT_POSITION) {
    multiplexerSwitch->setBitPosition(ModelNumbers::decimalInt32(Xml::text(node)));
  } else if (name == FibexNames::SEQUENCE_NUMBER) {
    multiplexerSwitch->setSequenceNumber(ModelNumbers::decimalInt32(Xml::text(node)));
  } else if (name == FibexNames::IS_HIGH_LOW_BYTE_ORDER) {
    multiplexerSwitch->setIsHighLowByteOrder(ModelNumbers::isUpperCaseTrue(Xml::text(node)));
  }
  return true;
}

std::unique_ptr<Switch> SwitchParser::createObject() { return std::make_unique<Switch>(); }

}  // namespace KRNXClientParser::FIBEX

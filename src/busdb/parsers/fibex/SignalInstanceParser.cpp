#include "busdb/parsers/fibex/SignalInstanceParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view SignalInstanceParser::getElementName() const { return FibexNames::SIGNAL_INSTANCE; }

bool SignalInstanceParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> SignalInstanceParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool SignalInstanceParser::parseElement(const XmlNode* node, SignalInstance* signalInstance) {
  if (node == nullptr || signalInstance == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  std::string_view ref;
  if (name == FibexNames::BIT_POSITION) {
    signalInstance->setBitPosition(ModelNumbers::decimalInt32(Xml::text(node)));
  } else if (name == CommonNames::SIGNAL_REF) {
    if (idRefOf(node, ref)) signalInstance->setSignalRef(ref);
  } else if (name == FibexNames::IS_HIGH_LOW_BYTE_ORDER) {
    signalInstance->setIsHighLowByteOrder(ModelNumbers::isUpperCaseTrue(Xml::text(node)));
  }
  return true;
}

std::unique_ptr<SignalInstance> SignalInstanceParser::createObject() { return std::make_unique<SignalInstance>(); }

}  // namespace KRNXClientParser::FIBEX

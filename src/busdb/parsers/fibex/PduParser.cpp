#include "busdb/parsers/fibex/PduParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/MultiplexerParser.h"
#include "busdb/parsers/fibex/SignalInstanceParser.h"

namespace KRNXClientParser::FIBEX {

std::string_view PduParser::getElementName() const { return FibexNames::PDU; }

bool PduParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> PduParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<SignalInstanceParser>());
  parsers.push_back(std::make_unique<MultiplexerParser>());
  return parsers;
}

bool PduParser::parseElement(const XmlNode* node, Pdu* pdu) {
  if (node == nullptr || pdu == nullptr) return false;
  if (Xml::localName(node) == FibexNames::BYTE_LENGTH) pdu->setByteLength(ModelNumbers::decimalInt32(Xml::text(node)));
  return true;
}

std::unique_ptr<Pdu> PduParser::createObject() { return std::make_unique<Pdu>(); }

}  // namespace KRNXClientParser::FIBEX

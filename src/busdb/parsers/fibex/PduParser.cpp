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

namespace pduparser_detail {

size_t elementsNamed(const XmlNode* node, std::string_view name) {
  size_t count = 0;
  for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
    if (Xml::isElement(child) && Xml::localName(child) == name) ++count;
  }
  return count;
}

}  // namespace pduparser_detail

using namespace pduparser_detail;

bool PduParser::parseElement(const XmlNode* node, Pdu* pdu) {
  if (node == nullptr || pdu == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == FibexNames::BYTE_LENGTH) {
    pdu->setByteLength(ModelNumbers::decimalInt32(Xml::text(node)));
  } else if (name == FibexNames::SIGNAL_INSTANCES) {
    // Read next by the walk, each one into the PDU's list.
    pdu->reserveSignalInstances(elementsNamed(node, FibexNames::SIGNAL_INSTANCE));
  }
  return true;
}

std::unique_ptr<Pdu> PduParser::createObject() { return std::make_unique<Pdu>(); }

}  // namespace KRNXClientParser::FIBEX

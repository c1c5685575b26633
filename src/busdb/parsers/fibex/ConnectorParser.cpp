#include "busdb/parsers/fibex/ConnectorParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/OutputParser.h"

namespace KRNXClientParser::FIBEX {

std::string_view ConnectorParser::getElementName() const { return FibexNames::CONNECTOR; }

bool ConnectorParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> ConnectorParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<OutputParser>());
  return parsers;
}

bool ConnectorParser::parseElement(const XmlNode* node, Connector* connector) {
  if (node == nullptr || connector == nullptr) return false;
  std::string ref;
  if (Xml::localName(node) == FibexNames::CHANNEL_REF && Xml::attributeText(node, FibexNames::ID_REF, ref)) {
    connector->setChannelRef(ref);
  }
  return true;
}

std::unique_ptr<Connector> ConnectorParser::createObject() { return std::make_unique<Connector>(); }

}  // namespace KRNXClientParser::FIBEX

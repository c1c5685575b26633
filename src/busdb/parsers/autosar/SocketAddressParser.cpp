#include "busdb/parsers/autosar/SocketAddressParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/ApplicationEndpointParser.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view SocketAddressParser::getElementName() const { return AutosarNames::SOCKET_ADDRESS; }

std::vector<std::unique_ptr<IElementParser>> SocketAddressParser::getChildParsers() {
  return newParsers<ApplicationEndpointParser>();
}

bool SocketAddressParser::parseElement(const XmlNode* node, SocketAddress* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::CONNECTOR_REF) object->setConnectorRef(readText(node));
  return true;
}

}  // namespace KRNXClientParser::Autosar

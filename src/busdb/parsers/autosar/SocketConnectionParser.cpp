#include "busdb/parsers/autosar/SocketConnectionParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/SocketConnectionIPduIdentifierParser.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view SocketConnectionParser::getElementName() const { return AutosarNames::SOCKET_CONNECTION; }

std::vector<std::unique_ptr<IElementParser>> SocketConnectionParser::getChildParsers() {
  return newParsers<SocketConnectionIPduIdentifierParser>();
}

bool SocketConnectionParser::parseElement(const XmlNode* node, SocketConnection* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::CLIENT_PORT_REF) {
    object->setClientPortRef(readText(node));
  } else if (name == N::CLIENT_PORT_FROM_CONNECTION_REQUEST) {
    object->setClientPortFromConnectionRequest(readFlag(node));
  } else if (name == N::CLIENT_IP_ADDR_FROM_CONNECTION_REQUEST) {
    object->setClientIpAddrFromConnectionRequest(readFlag(node));
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

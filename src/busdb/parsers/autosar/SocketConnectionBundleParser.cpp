#include "busdb/parsers/autosar/SocketConnectionBundleParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/SocketConnectionIPduIdentifierParser.h"
#include "busdb/parsers/autosar/SocketConnectionParser.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view SocketConnectionBundleParser::getElementName() const { return AutosarNames::SOCKET_CONNECTION_BUNDLE; }

std::vector<std::unique_ptr<IElementParser>> SocketConnectionBundleParser::getChildParsers() {
  return newParsers<SocketConnectionParser, SocketConnectionIPduIdentifierParser>();
}

bool SocketConnectionBundleParser::parseElement(const XmlNode* node, SocketConnectionBundle* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::SERVER_PORT_REF) object->setServerPortRef(readText(node));
  return true;
}

}  // namespace KRNXClientParser::Autosar

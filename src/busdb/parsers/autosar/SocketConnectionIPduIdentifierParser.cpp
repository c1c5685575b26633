#include "busdb/parsers/autosar/SocketConnectionIPduIdentifierParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view SocketConnectionIPduIdentifierParser::getElementName() const {
  return AutosarNames::SOCKET_CONNECTION_IPDU_IDENTIFIER;
}

bool SocketConnectionIPduIdentifierParser::parseElement(const XmlNode* node, SocketConnectionIPduIdentifier* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::HEADER_ID) {
    if (const auto value = readInt64(*this, node)) object->setHeaderId(*value);
  } else if (name == N::PDU_TRIGGERING_REF) {
    object->setPduTriggeringRef(readText(node));
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

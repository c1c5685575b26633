#include "busdb/parsers/autosar/CommConnectorPortParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

bool CommConnectorPortParser::parseElement(const XmlNode* node, CommConnectorPort* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::COMMUNICATION_DIRECTION) object->setCommunicationDirection(readText(node));
  return true;
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/CommunicationConnectorParser.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/FramePortParser.h"
#include "busdb/parsers/autosar/IPduPortParser.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view CommunicationConnectorParser::getElementName() const { return elementName_; }

std::vector<std::unique_ptr<IElementParser>> CommunicationConnectorParser::getChildParsers() {
  return newParsers<FramePortParser, IPduPortParser>();
}

bool CommunicationConnectorParser::parseElement(const XmlNode* node, CommunicationConnector* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::NETWORK_ENDPOINT_REFS) {
    forEachReference(node, N::NETWORK_ENDPOINT_REF,
                     [object](std::string reference) { object->setNetworkEndpointRef(std::move(reference)); });
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

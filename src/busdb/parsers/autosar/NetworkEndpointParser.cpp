#include "busdb/parsers/autosar/NetworkEndpointParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/IP4ConfigurationParser.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view NetworkEndpointParser::getElementName() const { return AutosarNames::NETWORK_ENDPOINT; }

std::vector<std::unique_ptr<IElementParser>> NetworkEndpointParser::getChildParsers() {
  return newParsers<IP4ConfigurationParser>();
}

bool NetworkEndpointParser::parseElement(const XmlNode* node, NetworkEndpoint* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::FULLY_QUALIFIED_DOMAIN_NAME) object->setFullyQualifiedDomainName(readText(node));
  return true;
}

}  // namespace KRNXClientParser::Autosar

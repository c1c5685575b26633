#include "busdb/parsers/autosar/IP4ConfigurationParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view IP4ConfigurationParser::getElementName() const { return AutosarNames::IPV_4_CONFIGURATION; }

bool IP4ConfigurationParser::parseElement(const XmlNode* node, IP4Configuration* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::IPV_4_ADDRESS) {
    object->setIpv4Address(readText(node));
  } else if (name == N::NETWORK_MASK) {
    object->setNetworkMask(readText(node));
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/EthernetCommunicationControllerParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view EthernetCommunicationControllerParser::getElementName() const {
  return AutosarNames::ETHERNET_COMMUNICATION_CONTROLLER;
}

bool EthernetCommunicationControllerParser::parseElement(const XmlNode* node, EthernetCommunicationController* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::ETHERNET_COMMUNICATION_CONTROLLER_VARIANTS) {
    const XmlNode* variant = Xml::firstChildNamed(node, N::ETHERNET_COMMUNICATION_CONTROLLER_CONDITIONAL);
    const XmlNode* address = variant != nullptr ? Xml::firstChildNamed(variant, N::MAC_UNICAST_ADDRESS) : nullptr;
    if (address != nullptr) object->setMacUnicastAddress(readText(address));
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

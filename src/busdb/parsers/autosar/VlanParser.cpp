#include "busdb/parsers/autosar/VlanParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view VlanParser::getElementName() const { return AutosarNames::VLAN; }

bool VlanParser::parseElement(const XmlNode* node, Vlan* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::VLAN_IDENTIFIER) {
    if (const auto value = readInt32(*this, node)) object->setVlanIdentifier(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

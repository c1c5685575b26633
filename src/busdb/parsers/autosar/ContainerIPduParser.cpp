#include "busdb/parsers/autosar/ContainerIPduParser.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view ContainerIPduParser::getElementName() const { return AutosarNames::CONTAINER_I_PDU; }

bool ContainerIPduParser::parseElement(const XmlNode* node, ContainerIPdu* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  parseCommon(*this, node, object);
  if (name == N::CONTAINED_PDU_TRIGGERING_REFS) {
    forEachReference(node, N::CONTAINED_PDU_TRIGGERING_REF,
                     [object](std::string reference) { object->addContainedPduTriggeringRef(std::move(reference)); });
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

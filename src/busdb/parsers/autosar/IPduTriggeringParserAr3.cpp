#include "busdb/parsers/autosar/IPduTriggeringParserAr3.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view IPduTriggeringParserAr3::getElementName() const { return AutosarNames::I_PDU_TRIGGERING; }

bool IPduTriggeringParserAr3::parseElement(const XmlNode* node, PduTriggering* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::I_PDU_REF) {
    object->setPduRef(readText(node));
    std::string dest;
    if (readDest(node, dest)) object->setDest(std::move(dest));
  } else if (name == N::I_SIGNAL_TRIGGERING_REFS) {
    forEachReference(node, N::I_SIGNAL_TRIGGERING_REF,
                     [object](std::string reference) { object->addISignalTriggeringRef(std::move(reference)); });
  } else if (name == N::I_PDU_PORT_REFS) {
    forEachReference(node, N::I_PDU_PORT_REF,
                     [object](std::string reference) { object->addIPduPortRef(std::move(reference)); });
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

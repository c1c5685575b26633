#include "busdb/parsers/autosar/ISignalTriggeringParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

std::string_view ISignalTriggeringParser::getElementName() const { return AutosarNames::I_SIGNAL_TRIGGERING; }

bool ISignalTriggeringParser::parseElement(const XmlNode* node, ISignalTriggering* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::SIGNAL_REF) object->setSignalRef(readText(node));
  return true;
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/fibex/PduTriggeringParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"

namespace KRNXClientParser::FIBEX {

std::string_view PduTriggeringParser::getElementName() const { return FibexNames::PDU_TRIGGERING; }

bool PduTriggeringParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> PduTriggeringParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool PduTriggeringParser::parseElement(const XmlNode* node, PduTriggering* pduTriggering) {
  if (node == nullptr || pduTriggering == nullptr) return false;
  std::string ref;
  if (Xml::localName(node) == CommonNames::PDU_REF && Xml::attributeText(node, FibexNames::ID_REF, ref)) {
    pduTriggering->setPduRef(ref);
  }
  return true;
}

std::unique_ptr<PduTriggering> PduTriggeringParser::createObject() { return std::make_unique<PduTriggering>(); }

}  // namespace KRNXClientParser::FIBEX

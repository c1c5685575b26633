#include "busdb/parsers/autosar/SecuredIPduParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view SecuredIPduParser::getElementName() const { return AutosarNames::SECURED_I_PDU; }

bool SecuredIPduParser::parseElement(const XmlNode* node, SecuredIPdu* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  parseCommon(*this, node, object);
  if (name == N::PAYLOAD_REF) object->setPayloadRef(readText(node));
  return true;
}

}  // namespace KRNXClientParser::Autosar

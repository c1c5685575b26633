#include "busdb/parsers/autosar/InternalConstrsParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

std::string_view InternalConstrsParser::getElementName() const { return AutosarNames::INTERNAL_CONSTRS; }

bool InternalConstrsParser::parseElement(const XmlNode* node, DataConstrRule* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  readLimit(*this, node, name, *object);
  return true;
}

}  // namespace KRNXClientParser::Autosar

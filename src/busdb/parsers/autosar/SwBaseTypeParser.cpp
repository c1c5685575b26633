#include "busdb/parsers/autosar/SwBaseTypeParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

std::string_view SwBaseTypeParser::getElementName() const { return AutosarNames::SW_BASE_TYPE; }

bool SwBaseTypeParser::parseElement(const XmlNode* node, SwBaseType* object) {
  if (node == nullptr || object == nullptr) return false;
  if (Xml::localName(node) == AutosarNames::BASE_TYPE_ENCODING) object->setEncoding(readText(node));
  return true;
}

}  // namespace KRNXClientParser::Autosar

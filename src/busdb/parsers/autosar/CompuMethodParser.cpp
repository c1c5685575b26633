#include "busdb/parsers/autosar/CompuMethodParser.h"

#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/CompuInternalToPhysParser.h"

namespace KRNXClientParser::Autosar {

std::string_view CompuMethodParser::getElementName() const { return CommonNames::COMPU_METHOD; }

std::vector<std::unique_ptr<IElementParser>> CompuMethodParser::getChildParsers() {
  return newParsers<CompuInternalToPhysParser>();
}

bool CompuMethodParser::parseElement(const XmlNode* node, CompuMethod* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::UNIT_REF) object->setUnitRef(readText(node));
  return true;
}

}  // namespace KRNXClientParser::Autosar

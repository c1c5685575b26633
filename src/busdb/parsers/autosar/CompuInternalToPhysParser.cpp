#include "busdb/parsers/autosar/CompuInternalToPhysParser.h"

#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/CompuScaleParser.h"

namespace KRNXClientParser::Autosar {

std::string_view CompuInternalToPhysParser::getElementName() const { return CommonNames::COMPU_INTERNAL_TO_PHYS; }

std::vector<std::unique_ptr<IElementParser>> CompuInternalToPhysParser::getChildParsers() {
  return newParsers<CompuScaleParser>();
}

bool CompuInternalToPhysParser::parseElement(const XmlNode* node, CompuInternalToPhys* object) {
  (void)node;
  (void)object;
  return true;
}

}  // namespace KRNXClientParser::Autosar

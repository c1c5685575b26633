#include "busdb/parsers/autosar/CompuInternalToPhysParser.h"

#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/CompuScaleParser.h"

namespace KRNXClientParser::Autosar {

std::string_view CompuInternalToPhysParser::getElementName() const { return CommonNames::COMPU_INTERNAL_TO_PHYS; }

std::vector<std::unique_ptr<IElementParser>> CompuInternalToPhysParser::getChildParsers() {
  return newParsers<CompuScaleParser>();
}

bool CompuInternalToPhysParser::parseElement(const XmlNode* node, CompuInternalToPhys* object) {
  if (node == nullptr || object == nullptr) return false;
  // The scales follow as child objects: their list is made once at its size, not grown by each.
  if (Xml::localName(node) == CommonNames::COMPU_SCALES) {
    size_t scales = 0;
    for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
      if (Xml::isElement(child) && Xml::localName(child) == CommonNames::COMPU_SCALE) ++scales;
    }
    object->reserveScales(scales);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

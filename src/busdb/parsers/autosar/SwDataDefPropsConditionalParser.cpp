#include "busdb/parsers/autosar/SwDataDefPropsConditionalParser.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view SwDataDefPropsConditionalParser::getElementName() const {
  return AutosarNames::SW_DATA_DEF_PROPS_CONDITIONAL;
}

bool SwDataDefPropsConditionalParser::parseElement(const XmlNode* node, SwDataDefPropsConditional* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  std::string dest;
  if (name == N::BASE_TYPE_REF) {
    object->setBaseTypeRef(readText(node));
    if (readDest(node, dest)) object->setBaseTypeRefDest(std::move(dest));
  } else if (name == N::COMPU_METHOD_REF) {
    if (const auto kept = keptInWalk(node)) {
      object->setCompuMethodRefView(*kept);
    } else {
      object->setCompuMethodRef(readText(node));
    }
    if (readDest(node, dest)) object->setCompuMethodRefDest(std::move(dest));
  } else if (name == N::DATA_CONSTR_REF) {
    if (const auto kept = keptInWalk(node)) {
      object->setDataConstrRefView(*kept);
    } else {
      object->setDataConstrRef(readText(node));
    }
    if (readDest(node, dest)) object->setDataConstrRefDest(std::move(dest));
  } else if (name == CommonNames::UNIT_REF) {
    object->setUnitRef(readText(node));
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/DynamicPartAlternativeParser.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view DynamicPartAlternativeParser::getElementName() const { return AutosarNames::DYNAMIC_PART_ALTERNATIVE; }

bool DynamicPartAlternativeParser::parseElement(const XmlNode* node, DynamicPartAlternative* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::I_PDU_REF) {
    object->setIPduRef(readText(node));
    std::string dest;
    if (readDest(node, dest)) object->setDest(std::move(dest));
  } else if (name == N::SELECTOR_FIELD_CODE) {
    if (const auto value = readInt32(*this, node)) object->setSelectorFieldCode(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/SystemSignalParserAr3.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view SystemSignalParserAr3::getElementName() const { return AutosarNames::SYSTEM_SIGNAL; }

bool SystemSignalParserAr3::parseElement(const XmlNode* node, SystemSignalAr3* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  std::string dest;
  if (name == N::DATA_TYPE_REF) {
    object->setDataTypeRef(readText(node));
    if (readDest(node, dest)) object->setDataTypeRefDest(std::move(dest));
  } else if (name == N::INIT_VALUE_REF) {
    object->setInitValueRef(readText(node));
    if (readDest(node, dest)) object->setInitValueRefDest(std::move(dest));
  } else if (name == N::LENGTH) {
    if (const auto value = readInt32(*this, node)) object->setLength(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

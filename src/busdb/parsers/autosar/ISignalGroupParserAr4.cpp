#include "busdb/parsers/autosar/ISignalGroupParserAr4.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view ISignalGroupParserAr4::getElementName() const { return AutosarNames::I_SIGNAL_GROUP; }

bool ISignalGroupParserAr4::parseElement(const XmlNode* node, ISignalGroupAr4* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::I_SIGNAL_REFS) {
    forEachReference(node, CommonNames::I_SIGNAL_REF,
                     [object](std::string reference) { object->addISignalRef(std::move(reference)); });
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

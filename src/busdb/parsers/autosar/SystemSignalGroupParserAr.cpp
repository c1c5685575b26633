#include "busdb/parsers/autosar/SystemSignalGroupParserAr.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view SystemSignalGroupParserAr::getElementName() const { return AutosarNames::SYSTEM_SIGNAL_GROUP; }

bool SystemSignalGroupParserAr::parseElement(const XmlNode* node, SystemSignalGroup* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::SYSTEM_SIGNAL_REFS) {
    forEachReference(node, N::SYSTEM_SIGNAL_REF,
                     [object](std::string reference) { object->addSystemSignalRef(std::move(reference)); });
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

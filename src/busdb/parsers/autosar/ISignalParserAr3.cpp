#include "busdb/parsers/autosar/ISignalParserAr3.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view ISignalParserAr3::getElementName() const { return AutosarNames::I_SIGNAL; }

bool ISignalParserAr3::parseElement(const XmlNode* node, ISignalAr3* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::SYSTEM_SIGNAL_REF) {
    if (const auto kept = keptInWalk(node)) {
      object->setSystemSignalRefView(*kept);
    } else {
      object->setSystemSignalRef(readText(node));
    }
    std::string dest;
    if (readDest(node, dest)) object->setSystemSignalRefDest(std::move(dest));
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

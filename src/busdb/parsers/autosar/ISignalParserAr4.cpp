#include "busdb/parsers/autosar/ISignalParserAr4.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/SwDataDefPropsConditionalParser.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view ISignalParserAr4::getElementName() const { return AutosarNames::I_SIGNAL; }

std::vector<std::unique_ptr<IElementParser>> ISignalParserAr4::getChildParsers() {
  return newParsers<SwDataDefPropsConditionalParser>();
}

bool ISignalParserAr4::parseElement(const XmlNode* node, ISignalAr4* object) {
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
  } else if (name == N::LENGTH) {
    if (const auto value = readInt32(*this, node)) object->setLength(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

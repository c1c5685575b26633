#include "busdb/parsers/autosar/SystemSignalParserAr4.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/SwDataDefPropsConditionalParser.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view SystemSignalParserAr4::getElementName() const { return AutosarNames::SYSTEM_SIGNAL; }

std::vector<std::unique_ptr<IElementParser>> SystemSignalParserAr4::getChildParsers() {
  return newParsers<SwDataDefPropsConditionalParser>();
}

bool SystemSignalParserAr4::parseElement(const XmlNode* node, SystemSignalAr4* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::DYNAMIC_LENGTH) object->setDynamicLength(readFlag(node));
  return true;
}

}  // namespace KRNXClientParser::Autosar

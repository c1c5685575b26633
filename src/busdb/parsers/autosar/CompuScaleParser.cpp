#include "busdb/parsers/autosar/CompuScaleParser.h"

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/CompuDenominatorParser.h"
#include "busdb/parsers/autosar/CompuNumeratorParser.h"

namespace KRNXClientParser::Autosar {

std::string_view CompuScaleParser::getElementName() const { return CommonNames::COMPU_SCALE; }

std::vector<std::unique_ptr<IElementParser>> CompuScaleParser::getChildParsers() {
  return newParsers<CompuNumeratorParser, CompuDenominatorParser>();
}

bool CompuScaleParser::parseElement(const XmlNode* node, CompuScale* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::SHORT_LABEL) {
    object->setShortLabel(readText(node));
  } else if (name == FibexNames::COMPU_CONST) {
    if (const XmlNode* text = Xml::firstChildNamed(node, CommonNames::VT)) object->setCompuConstText(readText(text));
  } else {
    readLimit(*this, node, name, *object);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

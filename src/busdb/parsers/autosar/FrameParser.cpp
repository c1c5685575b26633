#include "busdb/parsers/autosar/FrameParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view FrameParser::getElementName() const { return CommonNames::FRAME; }

bool FrameParser::parseElement(const XmlNode* node, Frame* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::FRAME_LENGTH) {
    if (const auto value = readInt32(*this, node)) object->setFrameLength(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

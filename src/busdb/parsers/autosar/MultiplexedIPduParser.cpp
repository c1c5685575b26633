#include "busdb/parsers/autosar/MultiplexedIPduParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/DynamicPartAlternativeParser.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view MultiplexedIPduParser::getElementName() const { return AutosarNames::MULTIPLEXED_I_PDU; }

std::vector<std::unique_ptr<IElementParser>> MultiplexedIPduParser::getChildParsers() {
  return newParsers<DynamicPartAlternativeParser>();
}

bool MultiplexedIPduParser::parseElement(const XmlNode* node, MultiplexedIPdu* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  parseCommon(*this, node, object);
  if (name == N::SELECTOR_FIELD_BYTE_ORDER) {
    object->setSelectorFieldByteOrder(parseByteOrder(Xml::text(node), kMostSignificantByteFirst));
  } else if (name == N::SELECTOR_FIELD_LENGTH) {
    if (const auto value = readInt64(*this, node)) object->setSelectorFieldLength(*value);
  } else if (name == N::SELECTOR_FIELD_START_POSITION) {
    if (const auto value = readInt64(*this, node)) object->setSelectorFieldStartPosition(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

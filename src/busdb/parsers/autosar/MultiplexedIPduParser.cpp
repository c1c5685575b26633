#include "busdb/parsers/autosar/MultiplexedIPduParser.h"

#include <utility>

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
  } else if (name == N::STATIC_PARTS) {
    for (const XmlNode* part = node->first_node(); part != nullptr; part = part->next_sibling()) {
      if (Xml::isElement(part) && Xml::localName(part) == N::STATIC_PART) readStaticPart(part, object);
    }
  } else if (name == N::STATIC_PART) {
    readStaticPart(node, object);
  }
  return true;
}

void MultiplexedIPduParser::readStaticPart(const XmlNode* part, MultiplexedIPdu* pdu) {
  forEachReference(part, N::I_PDU_REF,
                   [pdu](std::string reference) { pdu->addStaticPartIPduRef(std::move(reference)); });
}

}  // namespace KRNXClientParser::Autosar

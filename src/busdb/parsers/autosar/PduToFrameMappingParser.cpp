#include "busdb/parsers/autosar/PduToFrameMappingParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view PduToFrameMappingParser::getElementName() const { return AutosarNames::PDU_TO_FRAME_MAPPING; }

bool PduToFrameMappingParser::parseElement(const XmlNode* node, PduToFrameMapping* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::PACKING_BYTE_ORDER) {
    object->setPackingByteOrder(parseByteOrder(Xml::text(node), kMostSignificantByteFirst));
  } else if (name == CommonNames::PDU_REF) {
    object->setPduRef(readText(node));
    std::string dest;
    if (readDest(node, dest)) object->setDest(convertPduDest(dest));
  } else if (name == N::START_POSITION) {
    if (const auto value = readInt32(*this, node)) object->setStartPosition(*value);
  } else if (name == N::UPDATE_INDICATION_BIT_POSITION) {
    if (const auto value = readInt32(*this, node)) object->setUpdateIndicationBitPosition(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

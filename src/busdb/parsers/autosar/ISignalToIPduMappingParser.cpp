#include "busdb/parsers/autosar/ISignalToIPduMappingParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view ISignalToIPduMappingParser::getElementName() const { return AutosarNames::I_SIGNAL_TO_I_PDU_MAPPING; }

bool ISignalToIPduMappingParser::parseElement(const XmlNode* node, ISignalToIPduMapping* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::PACKING_BYTE_ORDER) {
    object->setPackingByteOrder(parseByteOrder(Xml::text(node), kMostSignificantByteFirst));
  } else if (name == getSignalRefElementName()) {
    if (const auto kept = keptInWalk(node)) {
      object->setSignalRefView(*kept);
    } else {
      object->setSignalRef(readText(node));
    }
  } else if (name == N::START_POSITION) {
    if (const auto value = readInt32(*this, node)) object->setStartPosition(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

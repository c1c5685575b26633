#include "busdb/parsers/autosar/IPduCommonParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

bool IPduCommonParser::parseCommon(const IElementParser& reporter, const XmlNode* node, IPdu* pdu) const {
  if (node == nullptr || pdu == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::CONTAINED_I_PDU_PROPS) {
    for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
      if (!Xml::isElement(child)) continue;
      const std::string_view childName = Xml::localName(child);
      if (childName == N::HEADER_ID_SHORT_HEADER) {
        if (const auto value = readAutoBaseInt32(reporter, child)) pdu->setHeaderIdShortHeader(*value);
        break;
      }
      if (childName == N::HEADER_ID_LONG_HEADER) {
        if (const auto value = readAutoBaseInt64(reporter, child)) pdu->setHeaderIdLongHeader(*value);
        break;
      }
    }
  } else if (name == N::LENGTH) {
    if (const auto value = readInt64(reporter, node)) pdu->setLength(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar

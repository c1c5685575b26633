#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/XmlNodes.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"
#include "busdb/parsers/autosar/IPduCommonParser.h"

namespace KRNXClientParser::Autosar {

// What the parsers of the PDUs that hold signal mappings share (signal PDUs of both releases, NM
// PDUs): what every I-PDU has, and the mappings, read by MappingParser, as child objects. Each
// parser names its element.
template <class Pdu, class MappingParser>
class SignalMappingIPduParser : public AutosarElementParser<Pdu>, public IPduCommonParser {
 public:
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override { return newParsers<MappingParser>(); }
  bool parseElement(const XmlNode* node, Pdu* object) override {
    if (node == nullptr || object == nullptr) return false;
    parseCommon(*this, node, object);
    // The mappings follow as child objects, listed in one child of the PDU: their list is made
    // once at its size. Both releases name a mapping alike.
    if (Xml::isElement(node->first_node())) {
      size_t mappings = 0;
      for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
        if (Xml::isElement(child) && Xml::localName(child) == AutosarNames::I_SIGNAL_TO_I_PDU_MAPPING) ++mappings;
      }
      if (mappings > 0) object->reserveMappings(mappings);
    }
    return true;
  }
};

}  // namespace KRNXClientParser::Autosar

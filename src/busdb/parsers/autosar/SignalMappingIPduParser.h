#pragma once

#include <memory>
#include <vector>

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
    return true;
  }
};

}  // namespace KRNXClientParser::Autosar

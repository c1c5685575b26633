#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/NmPdu.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"
#include "busdb/parsers/autosar/IPduCommonParser.h"

namespace KRNXClientParser::Autosar {

// An NM-PDU: what every I-PDU has; its signal mappings are child objects.
class NmPduParser : public AutosarElementParser<NmPdu>, public IPduCommonParser {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, NmPdu* object) override;
};

}  // namespace KRNXClientParser::Autosar

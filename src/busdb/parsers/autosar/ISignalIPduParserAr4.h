#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/ISignalIPdu.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"
#include "busdb/parsers/autosar/IPduCommonParser.h"

namespace KRNXClientParser::Autosar {

// A release 4 I-SIGNAL-I-PDU: what every I-PDU has; its signal mappings are child objects.
class ISignalIPduParserAr4 : public AutosarElementParser<ISignalIPdu>, public IPduCommonParser {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, ISignalIPdu* object) override;
};

}  // namespace KRNXClientParser::Autosar

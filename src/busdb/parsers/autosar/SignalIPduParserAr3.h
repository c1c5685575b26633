#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/ISignalIPdu.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"
#include "busdb/parsers/autosar/IPduCommonParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 SIGNAL-I-PDU: read as the release 4 one is (its LENGTH and header ids as well);
// its signal mappings are child objects.
class SignalIPduParserAr3 : public AutosarElementParser<ISignalIPdu>, public IPduCommonParser {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, ISignalIPdu* object) override;
};

}  // namespace KRNXClientParser::Autosar

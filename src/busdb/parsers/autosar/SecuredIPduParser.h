#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/SecuredIPdu.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"
#include "busdb/parsers/autosar/IPduCommonParser.h"

namespace KRNXClientParser::Autosar {

// A SECURED-I-PDU: what every I-PDU has and the path of its payload's PDU triggering.
class SecuredIPduParser : public AutosarElementParser<SecuredIPdu>, public IPduCommonParser {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, SecuredIPdu* object) override;
};

}  // namespace KRNXClientParser::Autosar

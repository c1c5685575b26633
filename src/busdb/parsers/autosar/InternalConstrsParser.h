#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/DataConstrRule.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// The INTERNAL-CONSTRS of a data constraint rule: the rule, with its raw-value limits and their
// interval types (a rule with physical limits only gives none).
class InternalConstrsParser : public AutosarElementParser<DataConstrRule> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, DataConstrRule* object) override;
};

}  // namespace KRNXClientParser::Autosar

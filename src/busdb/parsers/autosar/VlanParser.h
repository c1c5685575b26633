#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/Vlan.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A VLAN: its identifier.
class VlanParser : public AutosarElementParser<Vlan> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, Vlan* object) override;
};

}  // namespace KRNXClientParser::Autosar

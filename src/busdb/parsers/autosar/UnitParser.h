#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/Unit.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A UNIT: its display name.
class UnitParser : public AutosarElementParser<Unit> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, Unit* object) override;
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/SwDataDefPropsConditional.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A SW-DATA-DEF-PROPS-CONDITIONAL: its base type, computation method, data constraint and unit
// references, each DEST kept when the reference has one.
class SwDataDefPropsConditionalParser : public AutosarElementParser<SwDataDefPropsConditional> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, SwDataDefPropsConditional* object) override;
};

}  // namespace KRNXClientParser::Autosar

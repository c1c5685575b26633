#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/BooleanLiteral.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 BOOLEAN-LITERAL: its VALUE.
class BooleanLiteralParser : public AutosarElementParser<BooleanLiteral> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, BooleanLiteral* object) override;
};

}  // namespace KRNXClientParser::Autosar

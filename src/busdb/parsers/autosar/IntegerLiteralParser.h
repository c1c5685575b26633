#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/IntegerLiteral.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 INTEGER-LITERAL: its VALUE.
class IntegerLiteralParser : public AutosarElementParser<IntegerLiteral> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, IntegerLiteral* object) override;
};

}  // namespace KRNXClientParser::Autosar

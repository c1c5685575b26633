#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CompuDenominator.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A COMPU-DENOMINATOR: its coefficients in document order.
class CompuDenominatorParser : public AutosarElementParser<CompuDenominator> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, CompuDenominator* object) override;
};

}  // namespace KRNXClientParser::Autosar

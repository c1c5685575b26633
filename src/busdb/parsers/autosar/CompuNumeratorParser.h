#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CompuNumerator.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A COMPU-NUMERATOR: its coefficients in document order.
class CompuNumeratorParser : public AutosarElementParser<CompuNumerator> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, CompuNumerator* object) override;
};

}  // namespace KRNXClientParser::Autosar

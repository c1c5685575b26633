#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/DynamicPartAlternative.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A DYNAMIC-PART-ALTERNATIVE: its I-PDU with the DEST of the reference, and its selector code.
class DynamicPartAlternativeParser : public AutosarElementParser<DynamicPartAlternative> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, DynamicPartAlternative* object) override;
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include <string_view>

#include "busdb/model/autosar/SwBaseType.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A SW-BASE-TYPE: its BASE-TYPE-ENCODING.
class SwBaseTypeParser : public AutosarElementParser<SwBaseType> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, SwBaseType* object) override;
};

}  // namespace KRNXClientParser::Autosar

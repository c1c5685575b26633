#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/IntegerType.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 INTEGER-TYPE: the first COMPU-METHOD-REF and the first BASE-TYPE-REF directly in
// its SW-DATA-DEF-PROPS, and its limits with their interval types.
class IntegerTypeParser : public AutosarElementParser<IntegerType> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, IntegerType* object) override;
};

}  // namespace KRNXClientParser::Autosar

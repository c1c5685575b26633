#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/SystemSignalAr3.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 SYSTEM-SIGNAL: its data type and init value references with their DESTs, and its
// LENGTH.
class SystemSignalParserAr3 : public AutosarElementParser<SystemSignalAr3> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, SystemSignalAr3* object) override;
};

}  // namespace KRNXClientParser::Autosar

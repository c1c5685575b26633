#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/SystemSignalGroup.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A SYSTEM-SIGNAL-GROUP: the paths of its system signals.
class SystemSignalGroupParserAr : public AutosarElementParser<SystemSignalGroup> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, SystemSignalGroup* object) override;
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/ISignalTriggering.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// An I-SIGNAL-TRIGGERING: the path of its signal.
class ISignalTriggeringParser : public AutosarElementParser<ISignalTriggering> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, ISignalTriggering* object) override;
};

}  // namespace KRNXClientParser::Autosar

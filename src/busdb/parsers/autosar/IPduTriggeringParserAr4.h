#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/PduTriggering.h"
#include "busdb/parsers/autosar/IPduTriggeringParserAr3.h"

namespace KRNXClientParser::Autosar {

// A release 4 PDU-TRIGGERING of a FlexRay channel, read as the release 3 triggering is.
class IPduTriggeringParserAr4 : public IPduTriggeringParserAr3 {
 public:
  std::string_view getElementName() const override;
};

}  // namespace KRNXClientParser::Autosar

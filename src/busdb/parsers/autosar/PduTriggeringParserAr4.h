#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/PduTriggering.h"
#include "busdb/parsers/autosar/IPduTriggeringParserAr3.h"

namespace KRNXClientParser::Autosar {

// A PDU-TRIGGERING of a CAN or Ethernet channel, read as the release 3 triggering is.
class PduTriggeringParserAr4 : public IPduTriggeringParserAr3 {
 public:
  std::string_view getElementName() const override;
};

}  // namespace KRNXClientParser::Autosar

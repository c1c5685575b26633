#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CanFrameTriggering.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A CAN-FRAME-TRIGGERING: identifier, addressing mode, CAN FD, frame and the references of its
// frame ports and PDU triggerings.
class CanFrameTriggeringParser : public AutosarElementParser<CanFrameTriggering> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, CanFrameTriggering* object) override;
  // 1 for exactly "STANDARD", 2 for exactly "EXTENDED", 0 for any other text.
  static int32_t parseCanAddressingMode(std::string_view text);
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/PduTriggering.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 I-PDU-TRIGGERING: its PDU with the DEST of the reference as written, and the
// references of its signal triggerings and PDU ports.
class IPduTriggeringParserAr3 : public AutosarElementParser<PduTriggering> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, PduTriggering* object) override;
};

}  // namespace KRNXClientParser::Autosar

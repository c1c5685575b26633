#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/PduTriggering.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A PDU-TRIGGERING: the PDU it names.
class PduTriggeringParser : public IParser<PduTriggering> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, PduTriggering* pduTriggering) override;
  std::unique_ptr<PduTriggering> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

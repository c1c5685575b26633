#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CanChannel.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 4 CAN-PHYSICAL-CHANNEL: its frame, PDU and signal triggerings are child objects (the
// channel keeps the frame triggerings).
class CanChannelParserAr4 : public AutosarElementParser<CanChannel> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CanChannel* object) override;
};

}  // namespace KRNXClientParser::Autosar

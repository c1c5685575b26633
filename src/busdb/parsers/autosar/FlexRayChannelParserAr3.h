#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/FlexRayChannel.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 FLEXRAY-PHYSICAL-CHANNEL: its frame, PDU and signal triggerings are child objects
// (the channel keeps the frame triggerings).
class FlexRayChannelParserAr3 : public AutosarElementParser<FlexRayChannel> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, FlexRayChannel* object) override;
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/FlexRayFrameTriggering.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 FLEXRAY-FRAME-TRIGGERING: its frame and frame ports; its timings are child objects.
class FlexRayFrameTriggeringParserAr3 : public AutosarElementParser<FlexRayFrameTriggering> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, FlexRayFrameTriggering* object) override;
};

}  // namespace KRNXClientParser::Autosar

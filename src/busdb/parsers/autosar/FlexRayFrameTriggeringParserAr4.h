#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/FlexRayFrameTriggering.h"
#include "busdb/parsers/autosar/FlexRayFrameTriggeringParserAr3.h"

namespace KRNXClientParser::Autosar {

// A release 4 FLEXRAY-FRAME-TRIGGERING.
class FlexRayFrameTriggeringParserAr4 : public FlexRayFrameTriggeringParserAr3 {
 public:
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
};

}  // namespace KRNXClientParser::Autosar

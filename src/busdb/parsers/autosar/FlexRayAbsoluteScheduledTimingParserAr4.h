#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/FlexRayAbsoluteScheduledTiming.h"
#include "busdb/parsers/autosar/FlexRayAbsoluteScheduledTimingParserAr3.h"

namespace KRNXClientParser::Autosar {

// A release 4 FLEXRAY-ABSOLUTELY-SCHEDULED-TIMING, read as the release 3 timing is.
class FlexRayAbsoluteScheduledTimingParserAr4 : public FlexRayAbsoluteScheduledTimingParserAr3 {
 public:
  std::string_view getElementName() const override;
};

}  // namespace KRNXClientParser::Autosar

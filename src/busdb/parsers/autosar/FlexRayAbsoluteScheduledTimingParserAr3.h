#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/FlexRayAbsoluteScheduledTiming.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 ABSOLUTELY-SCHEDULED-TIMING: its SLOT-ID, and the base cycle and cycle repetition of
// the first CYCLE-REPETITION of its COMMUNICATION-CYCLE (a cycle counter is not read, which
// leaves the timing invalid).
class FlexRayAbsoluteScheduledTimingParserAr3 : public AutosarElementParser<FlexRayAbsoluteScheduledTiming> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, FlexRayAbsoluteScheduledTiming* object) override;
};

}  // namespace KRNXClientParser::Autosar

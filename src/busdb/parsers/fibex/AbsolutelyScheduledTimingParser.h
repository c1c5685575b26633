#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/AbsolutelyScheduledTiming.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// An ABSOLUTELY-SCHEDULED-TIMING: SLOT-ID, BASE-CYCLE and CYCLE-REPETITION (1, 2, 4 ... 64, else -1).
class AbsolutelyScheduledTimingParser : public IParser<AbsolutelyScheduledTiming> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, AbsolutelyScheduledTiming* timing) override;
  std::unique_ptr<AbsolutelyScheduledTiming> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

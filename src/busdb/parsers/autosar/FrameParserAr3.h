#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/Frame.h"
#include "busdb/parsers/autosar/FrameParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 FRAME.
class FrameParserAr3 : public FrameParser {
 public:
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
};

}  // namespace KRNXClientParser::Autosar

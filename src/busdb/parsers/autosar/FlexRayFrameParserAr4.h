#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/Frame.h"
#include "busdb/parsers/autosar/FrameParser.h"

namespace KRNXClientParser::Autosar {

// A release 4 FLEXRAY-FRAME.
class FlexRayFrameParserAr4 : public FrameParser {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
};

}  // namespace KRNXClientParser::Autosar

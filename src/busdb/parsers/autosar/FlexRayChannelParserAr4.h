#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/FlexRayChannel.h"
#include "busdb/parsers/autosar/FlexRayChannelParserAr3.h"

namespace KRNXClientParser::Autosar {

// A release 4 FLEXRAY-PHYSICAL-CHANNEL.
class FlexRayChannelParserAr4 : public FlexRayChannelParserAr3 {
 public:
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
};

}  // namespace KRNXClientParser::Autosar

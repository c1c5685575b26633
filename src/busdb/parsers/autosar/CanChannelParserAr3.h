#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CanChannel.h"
#include "busdb/parsers/autosar/CanChannelParserAr4.h"

namespace KRNXClientParser::Autosar {

// A release 3 PHYSICAL-CHANNEL of a CAN cluster, read as the release 4 channel is.
class CanChannelParserAr3 : public CanChannelParserAr4 {
 public:
  std::string_view getElementName() const override;
};

}  // namespace KRNXClientParser::Autosar

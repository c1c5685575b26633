#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CommConnectorPort.h"
#include "busdb/parsers/autosar/CommConnectorPortParser.h"

namespace KRNXClientParser::Autosar {

// An I-PDU-PORT.
class IPduPortParser : public CommConnectorPortParser {
 public:
  std::string_view getElementName() const override;
};

}  // namespace KRNXClientParser::Autosar

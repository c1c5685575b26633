#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/PduToFrameMapping.h"
#include "busdb/parsers/autosar/PduToFrameMappingParser.h"

namespace KRNXClientParser::Autosar {

// The release 3 mapping: a "SIGNAL-I-PDU" is kept as "I-SIGNAL-I-PDU", so that both releases name
// the kind alike.
class PduToFrameMappingParserAr3 : public PduToFrameMappingParser {
 public:
  std::string convertPduDest(const std::string& dest) const override;
};

}  // namespace KRNXClientParser::Autosar

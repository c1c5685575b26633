#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/PduToFrameMapping.h"
#include "busdb/parsers/autosar/PduToFrameMappingParser.h"

namespace KRNXClientParser::Autosar {

// The release 4 mapping: every kind as written.
class PduToFrameMappingParserAr4 : public PduToFrameMappingParser {
 public:
  std::string convertPduDest(const std::string& dest) const override;
};

}  // namespace KRNXClientParser::Autosar

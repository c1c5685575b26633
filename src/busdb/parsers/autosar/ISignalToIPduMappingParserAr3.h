#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/ISignalToIPduMapping.h"
#include "busdb/parsers/autosar/ISignalToIPduMappingParser.h"

namespace KRNXClientParser::Autosar {

// The release 3 mapping: the signal reference is SIGNAL-REF.
class ISignalToIPduMappingParserAr3 : public ISignalToIPduMappingParser {
 public:
  std::string_view getSignalRefElementName() const override;
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/ISignalToIPduMapping.h"
#include "busdb/parsers/autosar/ISignalToIPduMappingParser.h"

namespace KRNXClientParser::Autosar {

// The release 4 mapping: the signal reference is I-SIGNAL-REF, and a group may be named instead.
class ISignalToIPduMappingParserAr4 : public ISignalToIPduMappingParser {
 public:
  bool parseElement(const XmlNode* node, ISignalToIPduMapping* object) override;
  std::string_view getSignalRefElementName() const override;
};

}  // namespace KRNXClientParser::Autosar

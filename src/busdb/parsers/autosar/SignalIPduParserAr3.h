#pragma once

#include <string_view>

#include "busdb/model/autosar/ISignalIPdu.h"
#include "busdb/parsers/autosar/ISignalToIPduMappingParserAr3.h"
#include "busdb/parsers/autosar/SignalMappingIPduParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 SIGNAL-I-PDU: read as the release 4 one is (its LENGTH and header ids as well);
// its signal mappings are child objects.
class SignalIPduParserAr3 : public SignalMappingIPduParser<ISignalIPdu, ISignalToIPduMappingParserAr3> {
 public:
  std::string_view getElementName() const override;
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include <string_view>

#include "busdb/model/autosar/NmPdu.h"
#include "busdb/parsers/autosar/ISignalToIPduMappingParserAr4.h"
#include "busdb/parsers/autosar/SignalMappingIPduParser.h"

namespace KRNXClientParser::Autosar {

// An NM-PDU: what every I-PDU has; its signal mappings are child objects.
class NmPduParser : public SignalMappingIPduParser<NmPdu, ISignalToIPduMappingParserAr4> {
 public:
  std::string_view getElementName() const override;
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include <string_view>

#include "busdb/model/autosar/ISignalIPdu.h"
#include "busdb/parsers/autosar/ISignalToIPduMappingParserAr4.h"
#include "busdb/parsers/autosar/SignalMappingIPduParser.h"

namespace KRNXClientParser::Autosar {

// A release 4 I-SIGNAL-I-PDU: what every I-PDU has; its signal mappings are child objects.
class ISignalIPduParserAr4 : public SignalMappingIPduParser<ISignalIPdu, ISignalToIPduMappingParserAr4> {
 public:
  std::string_view getElementName() const override;
};

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/PduToFrameMappingParserAr3.h"

#include "busdb/model/AutosarNames.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string PduToFrameMappingParserAr3::convertPduDest(const std::string& dest) const {
  return dest == N::SIGNAL_I_PDU ? std::string(N::I_SIGNAL_I_PDU) : dest;
}

}  // namespace KRNXClientParser::Autosar

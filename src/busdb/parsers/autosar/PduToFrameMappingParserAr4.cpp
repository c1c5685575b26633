#include "busdb/parsers/autosar/PduToFrameMappingParserAr4.h"

namespace KRNXClientParser::Autosar {

std::string PduToFrameMappingParserAr4::convertPduDest(const std::string& dest) const { return dest; }

}  // namespace KRNXClientParser::Autosar

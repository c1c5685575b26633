#include "busdb/parsers/autosar/FramePortParser.h"

#include "busdb/model/AutosarNames.h"

namespace KRNXClientParser::Autosar {

std::string_view FramePortParser::getElementName() const { return AutosarNames::FRAME_PORT; }

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/CanChannelParserAr4.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/CanFrameTriggeringParser.h"
#include "busdb/parsers/autosar/ISignalTriggeringParser.h"
#include "busdb/parsers/autosar/PduTriggeringParserAr4.h"

namespace KRNXClientParser::Autosar {

std::string_view CanChannelParserAr4::getElementName() const { return AutosarNames::CAN_PHYSICAL_CHANNEL; }

std::vector<std::unique_ptr<IElementParser>> CanChannelParserAr4::getChildParsers() {
  return newParsers<CanFrameTriggeringParser, PduTriggeringParserAr4, ISignalTriggeringParser>();
}

bool CanChannelParserAr4::parseElement(const XmlNode* node, CanChannel* object) {
  if (node == nullptr || object == nullptr) return false;
  return true;
}

}  // namespace KRNXClientParser::Autosar

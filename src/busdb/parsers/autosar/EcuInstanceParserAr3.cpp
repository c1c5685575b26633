#include "busdb/parsers/autosar/EcuInstanceParserAr3.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/CommunicationConnectorParser.h"
#include "busdb/parsers/autosar/EthernetCommunicationControllerParser.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view EcuInstanceParserAr3::getElementName() const { return AutosarNames::ECU_INSTANCE; }

std::vector<std::unique_ptr<IElementParser>> EcuInstanceParserAr3::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  for (const std::string_view name : {N::COMMUNICATION_CONNECTOR, N::CAN_COMMUNICATION_CONNECTOR,
                                      N::FLEX_RAY_COMMUNICATION_CONNECTOR, N::ETHERNET_COMMUNICATION_CONNECTOR}) {
    parsers.push_back(std::make_unique<CommunicationConnectorParser>(name));
  }
  parsers.push_back(std::make_unique<EthernetCommunicationControllerParser>());
  return parsers;
}

bool EcuInstanceParserAr3::parseElement(const XmlNode* node, EcuInstance* object) {
  if (node == nullptr || object == nullptr) return false;
  return true;
}

}  // namespace KRNXClientParser::Autosar

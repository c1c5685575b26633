#include "busdb/parsers/autosar/EcuInstanceParserAr4.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/CommunicationConnectorParser.h"
#include "busdb/parsers/autosar/EthernetCommunicationControllerParser.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::vector<std::unique_ptr<IElementParser>> EcuInstanceParserAr4::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  for (const std::string_view name : {N::COMMUNICATION_CONNECTOR, N::CAN_COMMUNICATION_CONNECTOR,
                                      N::FLEXRAY_COMMUNICATION_CONNECTOR, N::ETHERNET_COMMUNICATION_CONNECTOR}) {
    parsers.push_back(std::make_unique<CommunicationConnectorParser>(name));
  }
  parsers.push_back(std::make_unique<EthernetCommunicationControllerParser>());
  return parsers;
}

}  // namespace KRNXClientParser::Autosar

#include "busdb/parsers/autosar/EthernetPhysicalChannelParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/ISignalTriggeringParser.h"
#include "busdb/parsers/autosar/NetworkEndpointParser.h"
#include "busdb/parsers/autosar/PduTriggeringParserAr4.h"
#include "busdb/parsers/autosar/SocketAddressParser.h"
#include "busdb/parsers/autosar/SocketConnectionBundleParser.h"
#include "busdb/parsers/autosar/VlanParser.h"

namespace KRNXClientParser::Autosar {

std::string_view EthernetPhysicalChannelParser::getElementName() const {
  return AutosarNames::ETHERNET_PHYSICAL_CHANNEL;
}

std::vector<std::unique_ptr<IElementParser>> EthernetPhysicalChannelParser::getChildParsers() {
  return newParsers<PduTriggeringParserAr4, ISignalTriggeringParser, VlanParser, NetworkEndpointParser,
                    SocketAddressParser, SocketConnectionBundleParser>();
}

bool EthernetPhysicalChannelParser::parseElement(const XmlNode* node, EthernetPhysicalChannel* object) {
  (void)node;
  (void)object;
  return true;
}

}  // namespace KRNXClientParser::Autosar

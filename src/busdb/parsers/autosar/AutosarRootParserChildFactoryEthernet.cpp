#include "busdb/parsers/autosar/AutosarRootParserChildFactoryEthernet.h"

#include "busdb/model/autosar/Autosar.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"
#include "busdb/parsers/autosar/CompuMethodParser.h"
#include "busdb/parsers/autosar/ContainerIPduParser.h"
#include "busdb/parsers/autosar/DataConstrParser.h"
#include "busdb/parsers/autosar/EcuInstanceParserAr3.h"
#include "busdb/parsers/autosar/EthernetPhysicalChannelParser.h"
#include "busdb/parsers/autosar/ISignalIPduParserAr4.h"
#include "busdb/parsers/autosar/ISignalParserAr4.h"
#include "busdb/parsers/autosar/MultiplexedIPduParser.h"
#include "busdb/parsers/autosar/NmPduParser.h"
#include "busdb/parsers/autosar/SecuredIPduParser.h"
#include "busdb/parsers/autosar/SwBaseTypeParser.h"
#include "busdb/parsers/autosar/SystemSignalParserAr4.h"
#include "busdb/parsers/autosar/UnitParser.h"

namespace KRNXClientParser::Autosar {

bool AutosarRootParserChildFactoryEthernet::isSupported(const std::string& schemaLocation) const {
  return isAutosar4Namespace(schemaLocation);
}

std::vector<std::unique_ptr<IElementParser>> AutosarRootParserChildFactoryEthernet::createChildParsers(
    const std::string& schemaLocation) const {
  if (!isAutosar4Namespace(schemaLocation)) refuse(schemaLocation);
  return newParsers<EthernetPhysicalChannelParser, EcuInstanceParserAr3, CompuMethodParser, UnitParser,
                    ISignalIPduParserAr4, MultiplexedIPduParser, ContainerIPduParser, ISignalParserAr4,
                    SystemSignalParserAr4, SecuredIPduParser, NmPduParser, DataConstrParser, SwBaseTypeParser>();
}

}  // namespace KRNXClientParser::Autosar

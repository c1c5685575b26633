#include "busdb/parsers/autosar/AutosarRootParserChildFactoryCan.h"

#include "busdb/model/autosar/Autosar.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"
#include "busdb/parsers/autosar/BooleanLiteralParser.h"
#include "busdb/parsers/autosar/CanClusterParserAr3.h"
#include "busdb/parsers/autosar/CanClusterParserAr4.h"
#include "busdb/parsers/autosar/CanFrameParserAr4.h"
#include "busdb/parsers/autosar/CompuMethodParser.h"
#include "busdb/parsers/autosar/ContainerIPduParser.h"
#include "busdb/parsers/autosar/DataConstrParser.h"
#include "busdb/parsers/autosar/EcuInstanceParserAr3.h"
#include "busdb/parsers/autosar/FrameParserAr3.h"
#include "busdb/parsers/autosar/ISignalGroupParserAr4.h"
#include "busdb/parsers/autosar/ISignalIPduParserAr4.h"
#include "busdb/parsers/autosar/ISignalParserAr3.h"
#include "busdb/parsers/autosar/ISignalParserAr4.h"
#include "busdb/parsers/autosar/IntegerLiteralParser.h"
#include "busdb/parsers/autosar/IntegerTypeParser.h"
#include "busdb/parsers/autosar/MultiplexedIPduParser.h"
#include "busdb/parsers/autosar/NmPduParser.h"
#include "busdb/parsers/autosar/SecuredIPduParser.h"
#include "busdb/parsers/autosar/SignalIPduParserAr3.h"
#include "busdb/parsers/autosar/SwBaseTypeParser.h"
#include "busdb/parsers/autosar/SystemSignalGroupParserAr.h"
#include "busdb/parsers/autosar/SystemSignalParserAr3.h"
#include "busdb/parsers/autosar/SystemSignalParserAr4.h"
#include "busdb/parsers/autosar/UnitParser.h"

namespace KRNXClientParser::Autosar {

bool AutosarRootParserChildFactoryCan::isSupported(const std::string& schemaLocation) const {
  return isAutosar3Namespace(schemaLocation) || isAutosar4Namespace(schemaLocation);
}

std::vector<std::unique_ptr<IElementParser>> AutosarRootParserChildFactoryCan::createChildParsers(
    const std::string& schemaLocation) const {
  if (isAutosar4Namespace(schemaLocation)) {
    return newParsers<CanClusterParserAr4, EcuInstanceParserAr3, CanFrameParserAr4, CompuMethodParser, UnitParser,
                      ISignalIPduParserAr4, MultiplexedIPduParser, ContainerIPduParser, ISignalParserAr4,
                      ISignalGroupParserAr4, SystemSignalParserAr4, SecuredIPduParser, NmPduParser, DataConstrParser,
                      SwBaseTypeParser>();
  }
  if (isAutosar3Namespace(schemaLocation)) {
    return newParsers<CanClusterParserAr3, EcuInstanceParserAr3, FrameParserAr3, IntegerLiteralParser,
                      IntegerTypeParser, BooleanLiteralParser, CompuMethodParser, UnitParser, SystemSignalParserAr3,
                      SystemSignalGroupParserAr, SignalIPduParserAr3, MultiplexedIPduParser, ISignalParserAr3,
                      SwBaseTypeParser>();
  }
  refuse(schemaLocation);
}

}  // namespace KRNXClientParser::Autosar

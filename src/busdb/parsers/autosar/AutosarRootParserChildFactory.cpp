#include "busdb/parsers/autosar/AutosarRootParserChildFactory.h"

#include "busdb/model/autosar/Autosar.h"

namespace KRNXClientParser::Autosar {

bool AutosarRootParserChildFactory::isSupported(const std::string& schemaLocation) const {
  return isAutosar3Namespace(schemaLocation);
}

void AutosarRootParserChildFactory::refuse(const std::string& schemaLocation) {
  throw std::string(kUnexpectedVersion) + schemaLocation;
}

}  // namespace KRNXClientParser::Autosar

#pragma once

#include "busdb/parsers/autosar/AutosarRootParserChildFactory.h"

namespace KRNXClientParser::Autosar {

// The Ethernet reading: release 4 only.
class AutosarRootParserChildFactoryEthernet : public AutosarRootParserChildFactory {
 public:
  bool isSupported(const std::string& schemaLocation) const override;
  std::vector<std::unique_ptr<IElementParser>> createChildParsers(const std::string& schemaLocation) const override;
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include "busdb/parsers/autosar/AutosarRootParserChildFactory.h"

namespace KRNXClientParser::Autosar {

// The CAN reading: releases 3 and 4.
class AutosarRootParserChildFactoryCan : public AutosarRootParserChildFactory {
 public:
  bool isSupported(const std::string& schemaLocation) const override;
  std::vector<std::unique_ptr<IElementParser>> createChildParsers(const std::string& schemaLocation) const override;
};

}  // namespace KRNXClientParser::Autosar

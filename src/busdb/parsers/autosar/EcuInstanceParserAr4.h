#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/EcuInstance.h"
#include "busdb/parsers/autosar/EcuInstanceParserAr3.h"

namespace KRNXClientParser::Autosar {

// An ECU-INSTANCE of a release 4 FlexRay document: as in release 3, with the release 4 name of
// the FlexRay connector.
class EcuInstanceParserAr4 : public EcuInstanceParserAr3 {
 public:
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
};

}  // namespace KRNXClientParser::Autosar

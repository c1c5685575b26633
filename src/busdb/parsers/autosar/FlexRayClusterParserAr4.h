#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/FlexRayCluster.h"
#include "busdb/parsers/autosar/FlexRayClusterParserAr3.h"

namespace KRNXClientParser::Autosar {

// A release 4 FLEXRAY-CLUSTER: its conditionals are child objects.
class FlexRayClusterParserAr4 : public FlexRayClusterParserAr3 {
 public:
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
};

}  // namespace KRNXClientParser::Autosar

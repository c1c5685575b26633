#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/FlexRayCluster.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 FLEXRAY-CLUSTER: its number of static slots; its channels are child objects.
class FlexRayClusterParserAr3 : public AutosarElementParser<FlexRayCluster> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, FlexRayCluster* object) override;
};

}  // namespace KRNXClientParser::Autosar

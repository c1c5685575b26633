#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/FlexRayClusterConditional.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 4 FLEXRAY-CLUSTER-CONDITIONAL: its BAUDRATE and number of static slots (the cluster
// takes that of its first conditional that has one); its channels are child objects.
class FlexRayClusterConditionalParser : public AutosarElementParser<FlexRayClusterConditional> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, FlexRayClusterConditional* object) override;
};

}  // namespace KRNXClientParser::Autosar

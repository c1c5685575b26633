#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/FlexRayCluster.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// The CLUSTER element as the FlexRay reader reads it: every cluster becomes a FlexRayCluster,
// valid only for the FlexRay protocol.
class FlexRayClusterParser : public IParser<FlexRayCluster> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, FlexRayCluster* cluster) override;
  std::unique_ptr<FlexRayCluster> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

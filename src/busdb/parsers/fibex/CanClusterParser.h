#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/CanCluster.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// The CLUSTER element as the CAN reader reads it: every cluster becomes a CanCluster, valid only
// for the CAN protocol.
class CanClusterParser : public IParser<CanCluster> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CanCluster* cluster) override;
  std::unique_ptr<CanCluster> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

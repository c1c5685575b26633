#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/LinCluster.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// The CLUSTER element as the LIN reader reads it: every cluster becomes a LinCluster, valid only
// for the LIN protocol.
class LinClusterParser : public IParser<LinCluster> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, LinCluster* cluster) override;
  std::unique_ptr<LinCluster> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

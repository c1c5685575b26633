#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CanCluster.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 CAN-CLUSTER: its SPEED and its physical channels, which the cluster puts into its
// first conditional.
class CanClusterParserAr3 : public AutosarElementParser<CanCluster> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CanCluster* object) override;
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CanCluster.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 4 CAN-CLUSTER: its conditionals are child objects.
class CanClusterParserAr4 : public AutosarElementParser<CanCluster> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CanCluster* object) override;
};

}  // namespace KRNXClientParser::Autosar

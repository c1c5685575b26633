#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CanClusterConditional.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A CAN-CLUSTER-CONDITIONAL: its BAUDRATE, or a SPEED attribute of any node it is given; its
// channels are child objects.
class CanClusterConditionalParser : public AutosarElementParser<CanClusterConditional> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CanClusterConditional* object) override;
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CompuInternalToPhys.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A COMPU-INTERNAL-TO-PHYS: its scales are child objects.
class CompuInternalToPhysParser : public AutosarElementParser<CompuInternalToPhys> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CompuInternalToPhys* object) override;
};

}  // namespace KRNXClientParser::Autosar

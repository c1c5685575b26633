#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CompuMethod.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A COMPU-METHOD: its unit; its COMPU-INTERNAL-TO-PHYS is a child object (its CATEGORY is not read).
class CompuMethodParser : public AutosarElementParser<CompuMethod> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CompuMethod* object) override;
};

}  // namespace KRNXClientParser::Autosar

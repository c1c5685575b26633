#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/CompuMethod.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A COMPU-METHOD: CATEGORY and the unit it names; its scales are child objects.
class CompuMethodParser : public IParser<CompuMethod> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CompuMethod* compuMethod) override;
  std::unique_ptr<CompuMethod> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

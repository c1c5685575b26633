#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/Output.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// The OUTPUTS of a connector: its output ports are child objects.
class OutputParser : public IParser<Output> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, Output* output) override;
  std::unique_ptr<Output> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/CompuScale.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A COMPU-SCALE: its limits with their INTERVAL-TYPE and the first V or VT of COMPU-CONST; its
// numerator is a child object.
class CompuScaleParser : public IParser<CompuScale> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CompuScale* compuScale) override;
  std::unique_ptr<CompuScale> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

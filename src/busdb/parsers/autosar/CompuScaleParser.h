#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CompuScale.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A COMPU-SCALE: its short label, limits with their interval types and the text of its
// COMPU-CONST (the text of a scale without short label); numerator and denominator are child
// objects.
class CompuScaleParser : public AutosarElementParser<CompuScale> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CompuScale* object) override;
};

}  // namespace KRNXClientParser::Autosar

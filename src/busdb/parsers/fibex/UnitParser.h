#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/Unit.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A UNIT: its DISPLAY-NAME.
class UnitParser : public IParser<Unit> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, Unit* unit) override;
  std::unique_ptr<Unit> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

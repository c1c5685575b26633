#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/Switch.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A SWITCH: its SHORT-NAME, BIT-LENGTH, BIT-POSITION, SEQUENCE-NUMBER and IS-HIGH-LOW-BYTE-ORDER.
class SwitchParser : public IParser<Switch> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, Switch* multiplexerSwitch) override;
  std::unique_ptr<Switch> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

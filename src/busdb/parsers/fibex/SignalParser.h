#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/Signal.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A SIGNAL: its DESC and the coding it names.
class SignalParser : public IParser<Signal> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, Signal* signal) override;
  std::unique_ptr<Signal> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

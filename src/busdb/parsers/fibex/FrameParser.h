#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/Frame.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A FRAME: its BYTE-LENGTH; PDU instances are child objects.
class FrameParser : public IParser<Frame> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, Frame* frame) override;
  std::unique_ptr<Frame> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

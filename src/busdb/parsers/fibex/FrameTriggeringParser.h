#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/FrameTriggering.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A FRAME-TRIGGERING: the frame it names, its IDENTIFIER-VALUE with EXTENDED-ADDRESSING, and its
// own ID; its timings are child objects.
class FrameTriggeringParser : public IParser<FrameTriggering> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, FrameTriggering* frameTriggering) override;
  std::unique_ptr<FrameTriggering> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/SegmentPosition.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A SEGMENT-POSITION: BIT-LENGTH, BIT-POSITION, SEQUENCE-NUMBER and IS-HIGH-LOW-BYTE-ORDER.
class SegmentPositionParser : public IParser<SegmentPosition> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, SegmentPosition* segmentPosition) override;
  std::unique_ptr<SegmentPosition> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

#include "busdb/parsers/fibex/SegmentPositionParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"

namespace KRNXClientParser::FIBEX {

std::string_view SegmentPositionParser::getElementName() const { return FibexNames::SEGMENT_POSITION; }

bool SegmentPositionParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> SegmentPositionParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool SegmentPositionParser::parseElement(const XmlNode* node, SegmentPosition* segmentPosition) {
  if (node == nullptr || segmentPosition == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == FibexNames::BIT_LENGTH) {
    segmentPosition->setBitLength(ModelNumbers::decimalInt32(Xml::text(node)));
  } else if (name == FibexNames::BIT_POSITION) {
    segmentPosition->setBitPosition(ModelNumbers::decimalInt32(Xml::text(node)));
  } else if (name == FibexNames::SEQUENCE_NUMBER) {
    segmentPosition->setSequenceNumber(ModelNumbers::decimalInt32(Xml::text(node)));
  } else if (name == FibexNames::IS_HIGH_LOW_BYTE_ORDER) {
    segmentPosition->setIsHighLowByteOrder(ModelNumbers::isUpperCaseTrue(Xml::text(node)));
  }
  return true;
}

std::unique_ptr<SegmentPosition> SegmentPositionParser::createObject() { return std::make_unique<SegmentPosition>(); }

}  // namespace KRNXClientParser::FIBEX

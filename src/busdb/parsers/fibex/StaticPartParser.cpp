#include "busdb/parsers/fibex/StaticPartParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/SegmentPositionParser.h"
#include "busdb/parsers/fibex/StaticPduInstanceParser.h"

namespace KRNXClientParser::FIBEX {

std::string_view StaticPartParser::getElementName() const { return FibexNames::STATIC_PART; }

bool StaticPartParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> StaticPartParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<SegmentPositionParser>());
  parsers.push_back(std::make_unique<StaticPduInstanceParser>());
  return parsers;
}

bool StaticPartParser::parseElement(const XmlNode* node, StaticPart* staticPart) {
  return node != nullptr && staticPart != nullptr;
}

std::unique_ptr<StaticPart> StaticPartParser::createObject() { return std::make_unique<StaticPart>(); }

}  // namespace KRNXClientParser::FIBEX

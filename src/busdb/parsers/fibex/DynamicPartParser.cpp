#include "busdb/parsers/fibex/DynamicPartParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/SegmentPositionParser.h"
#include "busdb/parsers/fibex/SwitchedPduInstanceParser.h"

namespace KRNXClientParser::FIBEX {

std::string_view DynamicPartParser::getElementName() const { return FibexNames::DYNAMIC_PART; }

bool DynamicPartParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> DynamicPartParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<SegmentPositionParser>());
  parsers.push_back(std::make_unique<SwitchedPduInstanceParser>());
  return parsers;
}

bool DynamicPartParser::parseElement(const XmlNode* node, DynamicPart* dynamicPart) {
  return node != nullptr && dynamicPart != nullptr;
}

std::unique_ptr<DynamicPart> DynamicPartParser::createObject() { return std::make_unique<DynamicPart>(); }

}  // namespace KRNXClientParser::FIBEX

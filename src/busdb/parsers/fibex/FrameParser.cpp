#include "busdb/parsers/fibex/FrameParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/PduInstanceParser.h"

namespace KRNXClientParser::FIBEX {

std::string_view FrameParser::getElementName() const { return CommonNames::FRAME; }

bool FrameParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> FrameParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<PduInstanceParser>());
  return parsers;
}

bool FrameParser::parseElement(const XmlNode* node, Frame* frame) {
  if (node == nullptr || frame == nullptr) return false;
  if (Xml::localName(node) == FibexNames::BYTE_LENGTH)
    frame->setByteLength(ModelNumbers::decimalInt32(Xml::text(node)));
  return true;
}

std::unique_ptr<Frame> FrameParser::createObject() { return std::make_unique<Frame>(); }

}  // namespace KRNXClientParser::FIBEX

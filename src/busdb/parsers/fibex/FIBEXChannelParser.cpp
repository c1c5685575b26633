#include "busdb/parsers/fibex/FIBEXChannelParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/FrameTriggeringParser.h"
#include "busdb/parsers/fibex/PduTriggeringParser.h"

namespace KRNXClientParser::FIBEX {

std::string_view FIBEXChannelParser::getElementName() const { return FibexNames::CHANNEL; }

bool FIBEXChannelParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> FIBEXChannelParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<FrameTriggeringParser>());
  parsers.push_back(std::make_unique<PduTriggeringParser>());
  return parsers;
}

bool FIBEXChannelParser::parseElement(const XmlNode* node, FIBEXChannel* channel) {
  return node != nullptr && channel != nullptr;
}

std::unique_ptr<FIBEXChannel> FIBEXChannelParser::createObject() { return std::make_unique<FIBEXChannel>(); }

}  // namespace KRNXClientParser::FIBEX

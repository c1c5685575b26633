#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/FIBEXChannel.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A CHANNEL: its frame and PDU triggerings are child objects; nothing else is read.
class FIBEXChannelParser : public IParser<FIBEXChannel> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, FIBEXChannel* channel) override;
  std::unique_ptr<FIBEXChannel> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

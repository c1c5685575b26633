#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/EthernetPhysicalChannel.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// An ETHERNET-PHYSICAL-CHANNEL: everything it holds arrives as child objects.
class EthernetPhysicalChannelParser : public AutosarElementParser<EthernetPhysicalChannel> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, EthernetPhysicalChannel* object) override;
};

}  // namespace KRNXClientParser::Autosar

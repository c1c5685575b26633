#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/NetworkEndpoint.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A NETWORK-ENDPOINT: its domain name; its IPv4 configurations are child objects.
class NetworkEndpointParser : public AutosarElementParser<NetworkEndpoint> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, NetworkEndpoint* object) override;
};

}  // namespace KRNXClientParser::Autosar

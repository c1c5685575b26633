#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/ApplicationEndpoint.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// An APPLICATION-ENDPOINT: its network endpoint, and from the first UDP-TP or TCP-TP of its
// TP-CONFIGURATION the port number and assignment (either sets the transport). A port number
// beyond 16 bits is reported and not read.
class ApplicationEndpointParser : public AutosarElementParser<ApplicationEndpoint> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, ApplicationEndpoint* object) override;
  // The port number and assignment of a UDP-TP or TCP-TP, from its port element's children on.
  void readTransport(const XmlNode* transport, bool tcp, ApplicationEndpoint* endpoint) const;
};

}  // namespace KRNXClientParser::Autosar

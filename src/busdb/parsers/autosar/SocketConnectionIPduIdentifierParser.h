#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/SocketConnectionIPduIdentifier.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A SOCKET-CONNECTION-IPDU-IDENTIFIER: its HEADER-ID and PDU triggering.
class SocketConnectionIPduIdentifierParser : public AutosarElementParser<SocketConnectionIPduIdentifier> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, SocketConnectionIPduIdentifier* object) override;
};

}  // namespace KRNXClientParser::Autosar

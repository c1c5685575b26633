#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/SocketConnection.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A SOCKET-CONNECTION: its client port and how client address and port are taken; its PDU
// identifiers are child objects.
class SocketConnectionParser : public AutosarElementParser<SocketConnection> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, SocketConnection* object) override;
};

}  // namespace KRNXClientParser::Autosar

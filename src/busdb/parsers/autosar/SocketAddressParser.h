#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/SocketAddress.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A SOCKET-ADDRESS: its connector; its application endpoint is a child object.
class SocketAddressParser : public AutosarElementParser<SocketAddress> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, SocketAddress* object) override;
};

}  // namespace KRNXClientParser::Autosar

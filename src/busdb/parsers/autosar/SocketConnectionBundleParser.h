#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/SocketConnectionBundle.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A SOCKET-CONNECTION-BUNDLE: its server port; its connections and own PDU identifiers are child
// objects.
class SocketConnectionBundleParser : public AutosarElementParser<SocketConnectionBundle> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, SocketConnectionBundle* object) override;
};

}  // namespace KRNXClientParser::Autosar

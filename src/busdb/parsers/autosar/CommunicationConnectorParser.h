#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CommunicationConnector.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A communication connector, under the element name it is made for: its network endpoint (the
// last of the list); its frame and PDU ports are child objects.
class CommunicationConnectorParser : public AutosarElementParser<CommunicationConnector> {
 public:
  explicit CommunicationConnectorParser(std::string_view elementName) : elementName_(elementName) {}
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CommunicationConnector* object) override;

 private:
  std::string_view elementName_;
};

}  // namespace KRNXClientParser::Autosar

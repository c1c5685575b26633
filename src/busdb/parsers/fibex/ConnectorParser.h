#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/Connector.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A CONNECTOR: the channel it names; its OUTPUTS are child objects.
class ConnectorParser : public IParser<Connector> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, Connector* connector) override;
  std::unique_ptr<Connector> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/Ecu.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// An ECU: its connectors are child objects; nothing else is read.
class EcuParser : public IParser<Ecu> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, Ecu* ecu) override;
  std::unique_ptr<Ecu> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

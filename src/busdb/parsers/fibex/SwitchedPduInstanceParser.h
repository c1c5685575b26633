#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/SwitchedPduInstance.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A SWITCHED-PDU-INSTANCE: the PDU it names and its SWITCH-CODE.
class SwitchedPduInstanceParser : public IParser<SwitchedPduInstance> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, SwitchedPduInstance* instance) override;
  std::unique_ptr<SwitchedPduInstance> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/StaticPduInstance.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A STATIC-PDU-INSTANCE: the PDU it names.
class StaticPduInstanceParser : public IParser<StaticPduInstance> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, StaticPduInstance* instance) override;
  std::unique_ptr<StaticPduInstance> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

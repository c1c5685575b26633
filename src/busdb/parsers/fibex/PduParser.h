#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/Pdu.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A PDU: its BYTE-LENGTH; signal instances and multiplexers are child objects.
class PduParser : public IParser<Pdu> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, Pdu* pdu) override;
  std::unique_ptr<Pdu> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

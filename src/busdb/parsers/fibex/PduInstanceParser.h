#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/PduInstance.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A PDU-INSTANCE: the PDU it names, BIT-POSITION, IS-HIGH-LOW-BYTE-ORDER and PDU-UPDATE-BIT-POSITION.
class PduInstanceParser : public IParser<PduInstance> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, PduInstance* pduInstance) override;
  std::unique_ptr<PduInstance> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

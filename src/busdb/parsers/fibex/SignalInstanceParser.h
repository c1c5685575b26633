#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/SignalInstance.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A SIGNAL-INSTANCE: BIT-POSITION, the signal it names and IS-HIGH-LOW-BYTE-ORDER.
class SignalInstanceParser : public IParser<SignalInstance> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, SignalInstance* signalInstance) override;
  std::unique_ptr<SignalInstance> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/OutputPort.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// An OUTPUT-PORT: the frame triggering it sends; a COMPLETE-FRAME element sets the flag.
class OutputPortParser : public IParser<OutputPort> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, OutputPort* outputPort) override;
  std::unique_ptr<OutputPort> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

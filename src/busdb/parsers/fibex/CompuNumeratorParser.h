#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/CompuNumerator.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A COMPU-NUMERATOR: every V in document order.
class CompuNumeratorParser : public IParser<CompuNumerator> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, CompuNumerator* numerator) override;
  std::unique_ptr<CompuNumerator> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

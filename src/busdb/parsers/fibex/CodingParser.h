#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/Coding.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A CODING: ENCODING and the first BIT-LENGTH of its CODED-TYPE; computation methods are child
// objects.
class CodingParser : public IParser<Coding> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, Coding* coding) override;
  std::unique_ptr<Coding> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

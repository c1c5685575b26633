#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/Multiplexer.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A MULTIPLEXER: EXTENDED-ADDRESSING of any node it is handed; switch, dynamic and static part
// are child objects.
class MultiplexerParser : public IParser<Multiplexer> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, Multiplexer* multiplexer) override;
  std::unique_ptr<Multiplexer> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

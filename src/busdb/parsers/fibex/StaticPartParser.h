#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/StaticPart.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A STATIC-PART: its segment positions and static PDU instance are child objects.
class StaticPartParser : public IParser<StaticPart> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, StaticPart* staticPart) override;
  std::unique_ptr<StaticPart> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

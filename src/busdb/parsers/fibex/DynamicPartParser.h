#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/DynamicPart.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::FIBEX {

// A DYNAMIC-PART: its segment positions and switched PDU instances are child objects.
class DynamicPartParser : public IParser<DynamicPart> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override;
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, DynamicPart* dynamicPart) override;
  std::unique_ptr<DynamicPart> createObject() override;
};

}  // namespace KRNXClientParser::FIBEX

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/SystemSignalAr4.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 4 SYSTEM-SIGNAL: whether its length varies; its data definition properties are child
// objects.
class SystemSignalParserAr4 : public AutosarElementParser<SystemSignalAr4> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, SystemSignalAr4* object) override;
};

}  // namespace KRNXClientParser::Autosar

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/ISignalAr4.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 4 I-SIGNAL: its system signal as in release 3, its LENGTH, and its data definition
// properties as child objects.
class ISignalParserAr4 : public AutosarElementParser<ISignalAr4> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, ISignalAr4* object) override;
};

}  // namespace KRNXClientParser::Autosar
